#include "TabTourBubble.h"

#include "OnboardingPageParts.h"

#include "design/DS.h"
#include "design/DSPillButton.h"
#include "design/DSSurface.h"
#include "design/ToneLabel.h"
#include "gallery/GallerySymbolView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace OnboardingPageParts;

namespace {

DynamicColor white(qreal alpha) { return DynamicColor::fixed(QColor::fromRgbF(1, 1, 1, float(alpha))); }

QPushButton* textButton(const QString& title, qreal alpha, int padding) {
  auto* button = new QPushButton(title);
  button->setFocusPolicy(Qt::NoFocus);
  button->setCursor(Qt::PointingHandCursor);
  button->setFlat(true);
  button->setFixedHeight(29);
  button->setFont(DS::Font::system(11, QFont::Medium));
  button->setStyleSheet(QStringLiteral("QPushButton { color: rgba(255,255,255,%1); border: none; background: transparent;"
                                       " padding: 0 %2px; }")
                            .arg(int(alpha * 255))
                            .arg(padding));
  return button;
}

}  // namespace

TabTourBubble::TabTourBubble(NativeTab tab, const TabTourCatalog::Step& step, int index, int count, qreal width,
                             QWidget* parent)
    : QWidget(parent) {
  setFixedWidth(int(width));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 15, 18, 15);
  column->setSpacing(11);
  auto* header = new QHBoxLayout;
  header->setSpacing(7);
  header->addWidget(new GallerySymbolView(step.icon, 10.5, DS::Color::accent, QSize(13, 13)));
  header->addWidget(text(NativeTabs::title(tab), 11, QFont::DemiBold, white(0.76), false));
  header->addStretch(1);
  header->addSpacing(8);
  ToneLabel* counter = text(QStringLiteral("%1 / %2").arg(index + 1).arg(count), 10, QFont::DemiBold, white(0.5), false);
  counter->setFont(DS::Font::system(10, QFont::DemiBold, DS::Font::Design::Monospaced));
  counter->setObjectName(QStringLiteral("tour.counter"));
  header->addWidget(counter);
  column->addLayout(header);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(5);
  ToneLabel* title = text(step.title, 17.5, QFont::DemiBold, white(1));
  title->setFont(DS::Font::system(17.5, QFont::DemiBold, DS::Font::Design::Rounded));
  title->setObjectName(QStringLiteral("tour.title"));
  texts->addWidget(title);
  texts->addWidget(text(step.message, 12, QFont::Normal, white(0.78)));
  column->addLayout(texts);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 2, 0, 0);
  buttons->setSpacing(10);
  exit_ = textButton(QStringLiteral("退出提示"), 0.56, 0);
  exit_->setToolTip(QStringLiteral("关闭当前页提示（Esc）"));
  connect(exit_, &QPushButton::clicked, this, &TabTourBubble::exitClicked);
  buttons->addWidget(exit_);
  buttons->addStretch(1);
  buttons->addSpacing(8);
  if (index >= 1) {
    back_ = textButton(QStringLiteral("上一步"), 0.78, 10);
    connect(back_, &QPushButton::clicked, this, &TabTourBubble::backClicked);
    buttons->addWidget(back_);
  }
  forward_ = DSPillButton::primary(index == count - 1 ? QStringLiteral("知道了") : QStringLiteral("下一步"), nullptr, 29);
  connect(forward_, &QPushButton::clicked, this, &TabTourBubble::forwardClicked);
  buttons->addWidget(forward_);
  column->addLayout(buttons);
}

void TabTourBubble::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgbF(0.09f, 0.088f, 0.084f, 0.95f));
  p.drawRoundedRect(r, kRadius, kRadius);
  DSSurface::strokeInside(p, r, kRadius, QColor::fromRgbF(1, 1, 1, 0.16f), 0.8);
}
