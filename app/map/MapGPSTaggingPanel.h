#pragma once

#include "design/DSAnimation.h"
#include "design/KeyRouter.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

#include <memory>

#include <qcoro/qcorotask.h>

class ColdCacheStatusBanner;
class QKeyEvent;
class QVariantAnimation;
class DSOdometerCounter;
class DSSegmentedControl;
class HandoffScopeBanner;
class MapGPSActionControls;
class MapGPSAssistStore;
class MapGPSCapsuleButton;
class MapGPSCircleButton;
class MapGPSClusterCard;
class MapGPSQuickLookSheet;
class MapGPSStatusBanner;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The GPS tagging studio's side panel on the map: counts, reload and close, the source switch,
// day pills, the offline-copy, hand-off and status banners, and the day's cluster cards. Space
// and the arrow keys drive the quick look while the panel is on screen.
class MapGPSTaggingPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 368;

  explicit MapGPSTaggingPanel(MapGPSAssistStore& store, QWidget* parent = nullptr);
  ~MapGPSTaggingPanel() override;

  // Shows the panel fading in with the spring.
  void appear(const DSAnimation& motion);
  // Fades out with the spring, then hides and calls `done` (at once under reduced motion or
  // when not on screen). Appearing again meanwhile cancels it; `done` is then not called.
  void disappear(const DSAnimation& motion, std::function<void()> done);
  bool isDisappearing() const { return leaving_; }

  MapGPSQuickLookSheet* quickLook() const { return quickLook_; }
  MapGPSActionControls* actionControls() const { return controls_; }
  HandoffScopeBanner* handoffBanner() const { return handoffBanner_; }
  MapGPSCapsuleButton* batchButton() const { return batch_; }
  MapGPSStatusBanner* statusBanner() const { return status_; }
  // "待补 N 张 · AI 可推断 M 张" as it reads now.
  QString countsText() const;
  // Opens the quick look on the focused photo; false when there is none.
  bool openQuickLook();

 signals:
  void closeRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refreshCounts();
  void refreshDays();
  // Scrolls the chosen day's pill into the strip.
  void revealChosenDay();
  void refreshCards();
  void refreshMarks();
  void refreshBanners();
  void refreshHandoff();
  void loadThumbnails(MapGPSClusterCard* card);
  // The position controls go back to the panel, hidden, before their card goes.
  void parkControls();
  // The reload button: the hand-off scope left, the current source listed afresh on the chosen
  // day, then the badge's counts.
  QCoro::Task<> reloadAndRecount();

  MapGPSAssistStore& store_;
  DSOdometerCounter* missing_;
  DSOdometerCounter* inferable_;
  MapGPSCircleButton* reload_;
  MapGPSCircleButton* close_;
  DSSegmentedControl* source_;
  QScrollArea* dayScroll_;
  QWidget* days_;
  QHBoxLayout* daysLayout_;
  ColdCacheStatusBanner* cacheBanner_;
  HandoffScopeBanner* handoffBanner_;
  MapGPSStatusBanner* status_;
  QLabel* dayTitle_;
  QLabel* dayCount_;
  MapGPSCapsuleButton* batch_;
  QWidget* loading_;
  QWidget* done_;
  QWidget* list_;
  QVBoxLayout* listLayout_;
  QHash<QString, MapGPSClusterCard*> cards_;
  MapGPSQuickLookSheet* quickLook_;
  MapGPSActionControls* controls_;
  // Whether an opened card shows its long grid; every header click starts it short.
  bool expandPhotoGrid_ = false;
  void fadeTo(qreal from, qreal to, const DSAnimation& motion, std::function<void()> settled);
  // The running appear or disappear fade, if any.
  QPointer<QVariantAnimation> fade_;
  bool leaving_ = false;
  QString revealedDate_;  // the day whose pill the strip last brought into view
  // The panel's keys in its window, and the large look's in its own.
  KeyRouter::Outcome handleKey(const QKeyEvent& key, bool inLook);
  KeyRouter::Token panelKeys_ = 0;
  KeyRouter::Token lookKeys_ = 0;
};
