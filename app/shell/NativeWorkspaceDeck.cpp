/*
 * Shows one page at a time out of a map from tab to page. switchTo puts the old page at rest and
 * hides it, builds the new one if the map has none, fits it to the deck and may then start its
 * entry. The running entry is held in entry_; its finish, a resize and another switch all end in
 * stopEntryAnimation, which leaves the page opaque and at the origin.
 */
#include "NativeWorkspaceDeck.h"

#include "design/Appearance.h"
#include "design/DSAnimation.h"
#include "design/KeyRouter.h"

#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

namespace {
constexpr qreal kEntrySeconds = 0.36;
constexpr int kEntryRise = 10;
}  // namespace

NativeWorkspaceDeck::NativeWorkspaceDeck(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

bool NativeWorkspaceDeck::hasEntryAnimation(NativeTab tab) {
  return tab == NativeTab::cull || tab == NativeTab::applePhotos || tab == NativeTab::duplicates ||
         tab == NativeTab::bursts;
}

QWidget* NativeWorkspaceDeck::hostedView(NativeTab tab) const {
  const auto it = hostedTabs_.find(tab);
  return it == hostedTabs_.end() ? nullptr : it->second;
}

void NativeWorkspaceDeck::switchTo(NativeTab tab, const Builder& builder) {
  QWidget* view = hostedView(tab);
  if (currentTab_ == tab && view) return;
  if (currentTab_) {
    // Comes before the hide, so that the page being left loses its effect and offset and is at
    // rest when it is next shown.
    stopEntryAnimation();
    if (QWidget* old = hostedView(*currentTab_)) old->hide();
  }
  if (!view) {
    view = builder(tab);
    view->setParent(this);
    view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    hostedTabs_[tab] = view;
  }
  // resizeEvent fits only the page in front, so a page that was hidden may still have an old size.
  view->setGeometry(rect());
  view->raise();
  view->show();
  currentTab_ = tab;
  // The keys of the pages it keeps are for the one in front alone.
  KeyRouter::showPage(this, view);
  if (hasEntryAnimation(tab) && !Appearance::shared().reduceMotion()) playEntryAnimation(view);
}

void NativeWorkspaceDeck::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!currentTab_) return;
  QWidget* view = hostedView(*currentTab_);
  if (!view) return;
  if (entry_) {
    stopEntryAnimation();  // a resize mid-entry shows the page at rest
  }
  view->setGeometry(rect());
}

void NativeWorkspaceDeck::playEntryAnimation(QWidget* view) {
  auto* effect = new QGraphicsOpacityEffect(view);
  effect->setOpacity(0);
  view->setGraphicsEffect(effect);

  const DSAnimation motion = DSAnimation::easeOut(kEntrySeconds);
  auto* fade = new QPropertyAnimation(effect, "opacity");
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  auto* rise = new QPropertyAnimation(view, "pos");
  rise->setStartValue(QPoint(0, kEntryRise));
  rise->setEndValue(QPoint(0, 0));
  // The group is a child of the page, which is how stopEntryAnimation finds the page again; it
  // owns both animations in turn.
  auto* group = new QParallelAnimationGroup(view);
  for (QPropertyAnimation* a : {fade, rise}) {
    a->setDuration(motion.durationMs());
    a->setEasingCurve(motion.easing());
    group->addAnimation(a);
  }
  connect(group, &QAbstractAnimation::finished, this, [this] { stopEntryAnimation(); });
  entry_ = group;
  group->start();
}

void NativeWorkspaceDeck::stopEntryAnimation() {
  if (!entry_) return;
  QAbstractAnimation* group = entry_;
  // Cleared first, so that a call arriving meanwhile returns at the guard.
  entry_ = nullptr;
  // Stopped before the effect goes, since setGraphicsEffect(nullptr) deletes the object that the
  // fade drives.
  group->stop();
  if (auto* view = qobject_cast<QWidget*>(group->parent())) {
    view->setGraphicsEffect(nullptr);  // an effect left in place would render the page off-screen
    view->move(0, 0);
  }
  // Deleted later because this may run inside the group's own finished signal.
  group->deleteLater();
}
