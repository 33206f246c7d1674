#include "OnboardingScopeCard.h"

#include "OnboardingPageParts.h"
#include "OnboardingPill.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSSurface.h"
#include "design/ToneLabel.h"
#include "gallery/GallerySymbolView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>


namespace {
constexpr int kInset = 13;
constexpr int kMinimumColumn = 122;
}  // namespace

OnboardingScopeCard::OnboardingScopeCard(const QString& icon, const QString& title, const QString& tag,
                                         const QString& detail, bool selected, QWidget* parent)
    : QAbstractButton(parent), selected_(selected) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(title);
  setAccessibleDescription(detail);
  // The chosen scope reads as checked to screen readers; a click chooses, it never unchecks.
  setCheckable(true);
  setChecked(selected);
  setMinimumHeight(kMinimumColumn + 2 * kInset);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
  const DynamicColor symbolColor = selected ? DS::Color::accent : DS::System::secondaryLabel;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kInset, kInset, kInset, kInset);
  column->setSpacing(8);
  auto* head = new QHBoxLayout;
  head->addWidget(new GallerySymbolView(icon, 16, symbolColor, QSize(19, 19)));
  head->addStretch(1);
  head->addWidget(new OnboardingPill(tag, DS::Font::system(9.5, QFont::DemiBold), symbolColor,
                                     selected ? DS::Color::accentSoft : DS::Color::subtleFill, 7, 2));
  column->addLayout(head);
  column->addWidget(OnboardingPageParts::text(title, 13.5, QFont::DemiBold, DS::System::label, false));
  ToneLabel* explanation = OnboardingPageParts::text(detail, 11, QFont::Normal, DS::System::secondaryLabel);
  explanation->setObjectName(QStringLiteral("onboarding.scopeDetail"));
  column->addWidget(explanation);
  column->addStretch(1);
  // The labels leave clicks to the card.
  for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
}

QSize OnboardingScopeCard::sizeHint() const {
  return QSize(180, std::max(kMinimumColumn + 2 * kInset, layout()->sizeHint().height()));
}

void OnboardingScopeCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  p.setPen(Qt::NoPen);
  p.setBrush((selected_ ? DS::Color::accentSoft : DS::Color::cardFill).current());
  p.drawRoundedRect(r, DS::Radius::card, DS::Radius::card);
  DSSurface::strokeInside(p, r, DS::Radius::card, (selected_ ? DS::Color::accentBorder : DS::Color::hairline).current(),
                          selected_ ? 1.25 : 0.75);
}
