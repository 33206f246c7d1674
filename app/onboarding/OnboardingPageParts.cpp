#include "OnboardingPageParts.h"

#include "OnboardingInfoCard.h"

#include "design/DS.h"
#include "design/ToneLabel.h"
#include "gallery/GallerySymbolView.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace OnboardingPageParts {

DynamicColor toneColor(OnboardingGuideModel::Tone tone) {
  switch (tone) {
    case OnboardingGuideModel::Tone::secondary:
      return DS::System::secondaryLabel;
    case OnboardingGuideModel::Tone::accent:
      return DS::Color::accent;
    case OnboardingGuideModel::Tone::success:
      return DS::Color::success;
    case OnboardingGuideModel::Tone::danger:
      return DS::Color::danger;
  }
  return DS::System::secondaryLabel;
}

ToneLabel* text(const QString& content, qreal size, QFont::Weight weight, const DynamicColor& color, bool wrap) {
  auto* label = new ToneLabel(content, DS::Font::system(size, weight), color);
  label->setWordWrap(wrap);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QWidget* heading(const QString& kicker, const QString& title, const QString& explanation, qreal explanationSize) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(5);
  column->addWidget(text(kicker, 11, QFont::DemiBold, DS::Color::accent, false));
  column->addWidget(text(title, 22, QFont::DemiBold, DS::System::label));
  column->addWidget(text(explanation, explanationSize, QFont::Normal, DS::System::secondaryLabel));
  return box;
}

QWidget* appIcon(qreal side, qreal radius) {
  const QIcon icon = QApplication::windowIcon();
  if (icon.isNull()) {
    auto* symbol = new GallerySymbolView(QStringLiteral("photo.stack"), side * 0.8, DS::System::secondaryLabel,
                                         QSize(int(side), int(side)));
    symbol->setAccessibleName(QStringLiteral("Orvane"));
    return symbol;
  }
  const qreal dpr = qApp->devicePixelRatio();
  const int pixels = int(std::ceil(side * dpr));
  QPixmap rounded(pixels, pixels);
  rounded.fill(Qt::transparent);
  {
    QPainter p(&rounded);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, pixels, pixels), radius * dpr, radius * dpr);
    p.setClipPath(clip);
    p.drawPixmap(QRect(0, 0, pixels, pixels), icon.pixmap(QSize(pixels, pixels)));
  }
  rounded.setDevicePixelRatio(dpr);
  auto* label = new QLabel;
  label->setPixmap(rounded);
  label->setFixedSize(int(side), int(side));
  label->setAccessibleName(QStringLiteral("Orvane"));
  return label;
}

QWidget* messageLine(const OnboardingGuideModel& model) {
  if (const std::optional<QString>& message = model.folderStatusText()) {
    const bool warning = model.folderStatusIsWarning();
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("onboarding.folderStatus"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new GallerySymbolView(warning ? QStringLiteral("exclamationmark.triangle.fill")
                                                 : QStringLiteral("info.circle.fill"),
                                         11, warning ? DS::Color::danger : DS::Color::accent, QSize(13, 13)),
                   0, Qt::AlignVCenter);
    row->addWidget(text(*message, 11.5, QFont::Normal, warning ? DS::Color::danger : DS::System::secondaryLabel), 1);
    return line;
  }
  if (!model.serviceIsReady()) {
    ToneLabel* hint = text(model.serviceStatusInlineHint(), 11, QFont::Normal, DS::System::secondaryLabel);
    hint->setObjectName(QStringLiteral("onboarding.serviceHint"));
    return hint;
  }
  return nullptr;
}

QGridLayout* cardGrid(const QList<QWidget*>& cards, int columns, int spacing) {
  auto* grid = new QGridLayout;
  const int room = OnboardingInfoCard::kRoom;
  grid->setHorizontalSpacing(spacing - 2 * room);
  grid->setVerticalSpacing(spacing - 2 * room);
  grid->setContentsMargins(-room, 0, -room, 0);
  for (int i = 0; i < cards.size(); ++i) grid->addWidget(cards[i], i / columns, i % columns);
  for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
  return grid;
}

void enableOrDim(QWidget* button, bool enabled) {
  button->setEnabled(enabled);
  if (enabled) {
    button->setGraphicsEffect(nullptr);
    return;
  }
  auto* dim = new QGraphicsOpacityEffect(button);
  dim->setOpacity(0.5);
  button->setGraphicsEffect(dim);
}

}  // namespace OnboardingPageParts
