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
// Between the capsule and a control it must not cover.
constexpr int kControlGap = 12;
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
  const int left = (host_.width() - width) / 2;
  const int restingTop = clearOfControls(
      QRect(left, host_.height() - kBottomSpace + shadow.bottom() - hint.height(), width, hint.height()), shadow);
  // Out of sight below the bottom edge at 0, resting at 1.
  const int top = restingTop + int(std::lround((1 - presence) * (host_.height() - restingTop)));
  banner_->setGeometry(left, top, width, hint.height());
  banner_->setOpacity(std::clamp(presence, 0.0, 1.0));
}

int NativeFeedbackOverlay::clearOfControls(QRect banner, const QMargins& shadow) const {
  // Raised above every control it would cover, the highest last, so it covers none of them.
  for (bool moved = true; moved;) {
    moved = false;
    const QRect capsule = banner.marginsRemoved(shadow);
    for (QWidget* control : GalleryFeedbackBanner::keptClear()) {
      if (!control->isVisible() || !host_.isAncestorOf(control)) continue;
      const QRect area(control->mapTo(&host_, QPoint(0, 0)), control->size());
      if (!area.intersects(capsule)) continue;
      banner.moveBottom(area.top() - kControlGap + shadow.bottom());
      moved = true;
    }
  }
  return banner.top();
}

bool NativeFeedbackOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &host_ && event->type() == QEvent::Resize) place();
  return QObject::eventFilter(watched, event);
}
