#include "NativeQuickLook.h"

#include "NativeQuickLookHost.h"

#include "design/Appearance.h"
#include "gallery/GalleryPhotoSurfaces.h"
#include "gallery/InputRest.h"
#include "gallery/NativeGalleryStore.h"
#include "gallery/NativeQuickLookOverlay.h"
#include "gallery/NativeQuickLookVisibility.h"
#include "core/TabTourRuntime.h"

#include <QImage>
#include <QKeyEvent>
#include <QTimer>
#include <QUrl>

NativeQuickLook::NativeQuickLook(NativeGalleryStore& gallery, QWidget& host, GalleryPhotoSurfaces& surfaces,
                                 Actions actions, QObject* parent)
    : QObject(parent), gallery_(gallery), host_(host), surfaces_(surfaces), actions_(std::move(actions)) {
  InputRest::runOnce(std::chrono::milliseconds(NativeQuickLookOverlay::kWarmUpDelayMs),
                     std::chrono::milliseconds(NativeQuickLookOverlay::kWarmUpRestMs),
                     [self = QPointer<NativeQuickLook>(this)] {
                       if (self) self->warmUp();
                     });
}

NativeQuickLook::~NativeQuickLook() { removeMonitor(); }

NativeQuickLookHost* NativeQuickLook::overlay() const { return overlay_; }

void NativeQuickLook::warmUp() {
  if (overlay_ || !host_.isVisible() || host_.size().isEmpty()) return;
  // A child made after its window is shown stays hidden until shown: painted only here.
  NativeQuickLookHost warm(host_, gallery_, surfaces_, {});
  QImage canvas(host_.size() * host_.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
  canvas.setDevicePixelRatio(host_.devicePixelRatio());
  warm.render(&canvas);
}

bool NativeQuickLook::animates() const { return host_.isVisible() && !Appearance::shared().reduceMotion(); }

void NativeQuickLook::present(const GalleryStack& stack) {
  if (!gallery_.isBatchSelecting()) gallery_.setSelection({stack.stackId});
  show(stack);
  QTimer::singleShot(kMonitorDelayMs, this, &NativeQuickLook::installMonitor);
}

void NativeQuickLook::show(const GalleryStack& stack) {
  request_ = stack;
  if (!overlay_) {
    GalleryPhotoSurfaces::QuickLookActions actions;
    actions.close = [this] { dismiss(); };
    actions.previous = [this] { move(-1); };
    actions.next = [this] { move(1); };
    actions.reveal = [this] {
      if (request_) gallery_.reveal({*request_});
    };
    actions.openInViewer = [this] {
      if (request_) openInViewer(*request_);
    };
    overlay_ = new NativeQuickLookHost(host_, gallery_, surfaces_, actions);
    overlay_->showStack(stack);
    overlay_->fadeIn(animates());
  } else {
    overlay_->showStack(stack);
  }
  emit requestChanged();
}

void NativeQuickLook::move(int delta) {
  if (!request_) return;
  const std::vector<GalleryStack>& stacks = gallery_.stacks();
  const auto found = std::find_if(stacks.begin(), stacks.end(),
                                  [&](const GalleryStack& s) { return s.stackId == request_->stackId; });
  // The shown stack left the list: nothing to step from.
  if (found == stacks.end()) return;
  const qsizetype count = qsizetype(stacks.size());
  const qsizetype i = found - stacks.begin();
  qsizetype j = std::min(count - 1, i + delta);
  if (j < 0) {
    if (i == 0) return;
    j = 0;
  }
  if (j == i) return;
  const GalleryStack target = stacks[size_t(j)];
  if (!gallery_.isBatchSelecting()) gallery_.setSelection({target.stackId});
  if (j >= count - kLoadMoreWithin) gallery_.loadMore();
  show(target);
}

void NativeQuickLook::dismiss() {
  removeMonitor();
  NativeQuickLookVisibility::isPresented = false;
  if (overlay_) overlay_->fadeOut(animates());
  overlay_ = nullptr;
  if (!request_) return;
  request_.reset();
  emit requestChanged();
}

void NativeQuickLook::closeForTabChange() {
  if (overlay_) overlay_->fadeOut(false);
  overlay_ = nullptr;
  if (!request_) return;
  request_.reset();
  emit requestChanged();
}

void NativeQuickLook::openInViewer(const GalleryStack& stack) {
  if (actions_.openUrl) actions_.openUrl(QUrl::fromLocalFile(stack.filePath()));
}

void NativeQuickLook::installMonitor() {
  // Dismissed before its keys came.
  if (!overlay_) return;
  if (monitor_ && monitorScope_ == overlay_) return;
  // The overlay a tab change took away leaves its monitor to the next one.
  removeMonitor();
  monitorScope_ = overlay_.data();
  monitor_ = KeyRouter::add({.scope = overlay_,
                             .kind = KeyRouter::Kind::cover,
                             .handler = [this](QKeyEvent& event) {
                               return handleKey(event) ? KeyRouter::Outcome::taken : KeyRouter::Outcome::pass;
                             }});
}

void NativeQuickLook::removeMonitor() {
  if (monitor_) KeyRouter::remove(*monitor_);
  monitor_.reset();
}

bool NativeQuickLook::handleKey(QKeyEvent& event) {
  if (TabTourRuntime::isActive) return false;
  if (!NativeQuickLookVisibility::isPresented) return false;
  if (actions_.applicationIsActive && !actions_.applicationIsActive()) return false;
  // Shift does not count: Shift-arrows step like arrows.
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  switch (event.key()) {
    case Qt::Key_S:
      if (!gallery_.isBatchSelecting() || !request_) return false;
      gallery_.toggleSelection(request_->stackId);
      return true;
    case Qt::Key_Space:
    case Qt::Key_Escape:
      dismiss();
      return true;
    case Qt::Key_Left:
    case Qt::Key_Down:
      move(-1);
      return true;
    case Qt::Key_Right:
    case Qt::Key_Up:
      move(1);
      return true;
    default:
      return false;
  }
}
