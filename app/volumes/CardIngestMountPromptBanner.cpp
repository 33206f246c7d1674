#include "volumes/CardIngestMountPromptBanner.h"

#include "design/DS.h"
#include "design/DSPillButton.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"
#include "volumes/DrivePaint.h"

#include <QPainter>

#include <cmath>

namespace {
constexpr int kShadow = 14;  // room for the shadow around the banner
}

CardIngestMountPromptBanner::CardIngestMountPromptBanner(DetectedCameraCard card, std::function<void()> onOpen,
                                                         std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), card_(std::move(card)) {
  open_ = DSPillButton::primary(QStringLiteral("选择目标并入库…"), this, 26);
  dismiss_ = DSPillButton::secondary(QStringLiteral("暂不处理"), this, 26);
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
  return {width + 2 * kShadow, 58 + 2 * kShadow};
}

QRectF CardIngestMountPromptBanner::textRect() const {
  const QRect inner = rect().adjusted(kShadow, kShadow, -kShadow, -kShadow);
  const qreal left = inner.left() + 14 + 18 + 12;
  // The open button's place as resizeEvent() sets it, so this holds before the first layout.
  const int openX = inner.right() - 14 - dismiss_->sizeHint().width() - 12 - open_->sizeHint().width();
  return {left, qreal(inner.top()), std::max<qreal>(20, openX - 12 - left), qreal(inner.height())};
}

void CardIngestMountPromptBanner::resizeEvent(QResizeEvent*) {
  const QRect inner = rect().adjusted(kShadow, kShadow, -kShadow, -kShadow);
  const QSize d = dismiss_->sizeHint();
  const QSize o = open_->sizeHint();
  dismiss_->setGeometry(inner.right() - 14 - d.width(), inner.center().y() - d.height() / 2, d.width(), d.height());
  open_->setGeometry(dismiss_->x() - 12 - o.width(), inner.center().y() - o.height() / 2, o.width(), o.height());
}

void CardIngestMountPromptBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF banner = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
  DSSurface::glassRect(12).paint(p, banner);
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
