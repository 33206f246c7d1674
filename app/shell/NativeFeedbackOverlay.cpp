#include "NativeFeedbackOverlay.h"

#include "design/Appearance.h"
#include "design/DSSpringValue.h"
#include "gallery/GalleryFeedbackBanner.h"
#include "gallery/NativeGalleryStore.h"

#include <QEvent>
#include <QWidget>

namespace {
constexpr int kBottomSpace = 72;
constexpr int kSideSpace = 16;
}  // namespace

NativeFeedbackOverlay::NativeFeedbackOverlay(NativeGalleryStore& gallery, QWidget& host)
    : QObject(&host),
      gallery_(gallery),
      host_(host),
      banner_(new GalleryFeedbackBanner(&host)),
      presence_(new DSSpringValue(DSAnimation::spring(0.24, 0.85), [this] { place(); }, this, 0)) {
  banner_->setAttribute(Qt::WA_TransparentForMouseEvents);
  banner_->hide();
  host_.installEventFilter(this);
  connect(&gallery_, &NativeGalleryStore::feedbackChanged, this, &NativeFeedbackOverlay::follow);
  follow();
}

qreal NativeFeedbackOverlay::presence() const { return presence_->value(); }

void NativeFeedbackOverlay::follow() {
  const bool animated = host_.isVisible() && !Appearance::shared().reduceMotion();
  if (const auto& feedback = gallery_.feedback()) {
    // A newer record replaces the text in place; only arrival and departure move.
    banner_->setFeedback(*feedback);
    banner_->show();
    banner_->raise();
    presence_->setTarget(1, animated);
  } else {
    // The last text stays on the banner while it leaves.
    presence_->setTarget(0, animated);
  }
  place();
}

void NativeFeedbackOverlay::place() {
  const qreal presence = presence_->value();
  if (presence <= 0.001 && !gallery_.feedback()) {
    banner_->hide();
    return;
  }
  // The spaces are measured to the capsule; the widget holds its shadow around it.
  const QMargins shadow = GalleryFeedbackBanner::shadowMargins();
  const QSize hint = banner_->sizeHint();
  const int widest = std::max(0, host_.width() - 2 * kSideSpace) + shadow.left() + shadow.right();
  const int width = std::min(hint.width(), widest);
  const int restingTop = host_.height() - kBottomSpace + shadow.bottom() - hint.height();
  // Out of sight below the bottom edge at 0, resting at 1.
  const int top = restingTop + int(std::lround((1 - presence) * (host_.height() - restingTop)));
  banner_->setGeometry((host_.width() - width) / 2, top, width, hint.height());
  banner_->setOpacity(std::clamp(presence, 0.0, 1.0));
}

bool NativeFeedbackOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &host_ && event->type() == QEvent::Resize) place();
  return QObject::eventFilter(watched, event);
}
