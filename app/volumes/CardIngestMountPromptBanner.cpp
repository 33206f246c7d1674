#include "volumes/CardIngestMountPromptBanner.h"

#include "design/DS.h"
#include "design/DSLayoutStyle.h"
#include "design/DSPillButton.h"
#include "design/DSShadowCache.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"
#include "volumes/DrivePaint.h"

#include <QPainter>

#include <cmath>

namespace {
constexpr qreal kShadowBlur = 14;
constexpr int kShadowDy = 6;
// Room for the shadow around the banner; the shell places the banner itself, not the room.
QMargins shadowRoom() {
  const int e = static_cast<int>(DSShadowCache::extent(kShadowBlur));
  return {e, e - kShadowDy, e, e + kShadowDy};
}
}

CardIngestMountPromptBanner::CardIngestMountPromptBanner(DetectedCameraCard card, std::function<void()> onOpen,
                                                         std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), card_(std::move(card)) {
  open_ = DSPillButton::primary(QStringLiteral("选择目标并入库…"), this, 26);
  dismiss_ = DSPillButton::secondary(QStringLiteral("暂不处理"), this, 26);
  DSLayoutStyle::giveRoom(this, shadowRoom());
  connect(open_, &QPushButton::clicked, this, [onOpen = std::move(onOpen)] {
    if (onOpen) onOpen();
  });
  connect(dismiss_, &QPushButton::clicked, this, [onDismiss = std::move(onDismiss)] {
    if (onDismiss) onDismiss();
  });
  resize(sizeHint());
}

QString CardIngestMountPromptBanner::titleText(const DetectedCameraCard& card) {
  return QStringLiteral("检测到储存卡「") + card.name + QStringLiteral("」");
}

QString CardIngestMountPromptBanner::subtitleText(const DetectedCameraCard& card) {
  const qint64 count = card.mediaCountHint.value_or(0);
  if (count < 1) return QStringLiteral("已发现储存卡 · 仅提示确认，点击后预检目录内容");
  return QStringLiteral("约 ") + QString::number(count) + QStringLiteral(" 个媒体文件 · 仅提示确认，不会自动复制或修改卡内容");
}

QSize CardIngestMountPromptBanner::sizeHint() const {
  const qreal text = std::max(DrivePaint::width(DS::Font::system(12, QFont::DemiBold), titleText(card_)),
                              DrivePaint::width(DS::Font::system(10.5), subtitleText(card_)));
  // Whole pixels up, and one more since a QRect's right edge is its last pixel: the texts fit
  // unelided at this width.
  const int width = static_cast<int>(std::ceil(14 + 18 + 12 + text + 12)) + open_->sizeHint().width() + 12 +
                    dismiss_->sizeHint().width() + 14 + 1;
  const QMargins room = shadowRoom();
  return {width + room.left() + room.right(), 58 + room.top() + room.bottom()};
}

QRectF CardIngestMountPromptBanner::textRect() const {
  const QRect inner = rect().marginsRemoved(shadowRoom());
  const qreal left = inner.left() + 14 + 18 + 12;
  // The open button's place as resizeEvent() sets it, so this holds before the first layout.
  const int openX = inner.right() - 14 - dismiss_->sizeHint().width() - 12 - open_->sizeHint().width();
  return {left, qreal(inner.top()), std::max<qreal>(20, openX - 12 - left), qreal(inner.height())};
}

void CardIngestMountPromptBanner::resizeEvent(QResizeEvent*) {
  const QRect inner = rect().marginsRemoved(shadowRoom());
  const QSize d = dismiss_->sizeHint();
  const QSize o = open_->sizeHint();
  dismiss_->setGeometry(inner.right() - 14 - d.width(), inner.center().y() - d.height() / 2, d.width(), d.height());
  open_->setGeometry(dismiss_->x() - 12 - o.width(), inner.center().y() - o.height() / 2, o.width(), o.height());
}

void CardIngestMountPromptBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF banner = QRectF(rect().marginsRemoved(shadowRoom()));
  // The regular material over a shadow of its own (black 18 %, blur 14, 6 down).
  DSShadowCache::paint(p, banner, 12, kShadowBlur, QPointF(0, kShadowDy), QColor::fromRgbF(0, 0, 0, 0.18));
  const DynamicColor none = DynamicColor::fixed(Qt::transparent);
  DSSurface::glass(DSSurface::Shape::RoundedRect, 12, std::nullopt, false, DS::Color::controlFill, none, none)
      .paintBackground(p, banner);
  QColor border = DrivePaint::color(DS::Color::accent);
  border.setAlphaF(0.32);
  DSSurface::strokeInside(p, banner, 12, border, 1);
  const qreal mid = banner.center().y();
  SymbolRegistry::paint(p, QRectF(banner.left() + 14, mid - 9, 18, 18), QStringLiteral("sdcard.fill"),
                        DrivePaint::color(DS::Color::accent));
  const QRectF text = textRect();
  const qreal left = text.left();
  const qreal width = text.width();
  DrivePaint::line(p, QRectF(left, mid - 17, width, 16), DS::Font::system(12, QFont::DemiBold),
                   DrivePaint::color(DS::System::label), titleText(card_));
  DrivePaint::line(p, QRectF(left, mid + 1, width, 15), DS::Font::system(10.5), DrivePaint::color(DS::System::secondaryLabel),
                   subtitleText(card_));
}
