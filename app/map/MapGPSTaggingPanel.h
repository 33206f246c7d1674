#pragma once

#include <QHash>
#include <QWidget>

#include <memory>

class ColdCacheStatusBanner;
class HandoffScopeBanner;
class MapGPSActionControls;
class DSSegmentedControl;
class MapGPSAssistStore;
class MapGPSClusterCard;
class MapGPSQuickLookSheet;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The GPS tagging studio's side panel on the map: counts, reload and close, the source switch,
// day pills, the offline-copy and status banners, and the day's cluster cards. Space and the
// arrow keys drive the quick look while the panel is on screen.
class MapGPSTaggingPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 372;

  explicit MapGPSTaggingPanel(MapGPSAssistStore& store, QWidget* parent = nullptr);
  ~MapGPSTaggingPanel() override;

  MapGPSQuickLookSheet* quickLook() const { return quickLook_; }
  MapGPSActionControls* actionControls() const { return controls_; }
  HandoffScopeBanner* handoffBanner() const { return handoffBanner_; }
  QPushButton* batchButton() const { return batch_; }
  // Opens the quick look on the focused photo; false when there is none.
  bool openQuickLook();

 signals:
  void closeRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refreshCounts();
  void refreshDays();
  void refreshCards();
  void refreshMarks();
  void refreshBanners();
  void refreshHandoff();
  void loadThumbnails(MapGPSClusterCard* card);
  // The position controls go back to the panel, hidden, before their card goes.
  void parkControls();

  MapGPSAssistStore& store_;
  QLabel* counts_;
  QToolButton* reload_;
  QToolButton* close_;
  DSSegmentedControl* source_;
  QWidget* days_;
  QHBoxLayout* daysLayout_;
  ColdCacheStatusBanner* cacheBanner_;
  HandoffScopeBanner* handoffBanner_;
  QLabel* status_;
  QLabel* dayTitle_;
  QPushButton* batch_;
  QWidget* list_;
  QVBoxLayout* listLayout_;
  QHash<QString, MapGPSClusterCard*> cards_;
  MapGPSQuickLookSheet* quickLook_;
  MapGPSActionControls* controls_;
};
