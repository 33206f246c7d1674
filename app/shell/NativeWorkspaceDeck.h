#pragma once

#include "core/NativeTab.h"

#include <QAbstractAnimation>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

// Holds the workspaces of the main window: a tab's page is built on its first selection and
// then kept for as long as the deck lives, so its state survives visits to other tabs. A
// switch hides the page being left and shows the new one, and tells the key router that the
// new one's keys are the ones that act; the cull, Photos-gap, duplicates and bursts workspaces
// fade and rise in.
class NativeWorkspaceDeck : public QWidget {
  Q_OBJECT
 public:
  using Builder = std::function<QWidget*(NativeTab)>;

  explicit NativeWorkspaceDeck(QWidget* parent = nullptr);

  // Builds the tab's page when it has none (calling builder once), then brings it to the front.
  void switchTo(NativeTab tab, const Builder& builder);

  std::optional<NativeTab> currentTab() const { return currentTab_; }
  QWidget* hostedView(NativeTab tab) const;
  int hostedCount() const { return static_cast<int>(hostedTabs_.size()); }
  // The running entry animation of the page in front, if any.
  QAbstractAnimation* entryAnimation() const { return entry_; }

  static bool hasEntryAnimation(NativeTab tab);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void stopEntryAnimation();
  void playEntryAnimation(QWidget* view);

  std::map<NativeTab, QWidget*> hostedTabs_;
  std::optional<NativeTab> currentTab_;
  QPointer<QAbstractAnimation> entry_;
};
