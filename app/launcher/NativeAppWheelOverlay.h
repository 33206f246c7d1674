#pragma once

#include "AppWheelActionPanel.h"
#include "NativeLauncherApp.h"

#include "platform/DesktopApplicationsQt.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QMenu;

// The photo the wheel is shown for.
struct WheelPhoto {
  QString stackId;
  QString filePath;
  QString fileName;
};

// The open-with wheel over one photo of a grid: a veil that dims the grid with a hole over the
// card, a connector and the action panel beside the card. The owner (the gallery grid, the
// bursts browser) makes it a child of the grid's widget and calls present() when a card is
// activated. Clicks outside the panel still reach the grid and close the wheel; Escape and a
// scroll outside it close it and are consumed, but only for events of the wheel's own window.
class NativeAppWheelOverlay : public QWidget {
  Q_OBJECT

 public:
  enum class FeedbackKind { success, warning };
  static constexpr int kMargin = 22;
  static constexpr int kGap = 14;
  static constexpr int kHoleGrow = 8;
  static constexpr int kMaxOtherApps = 9;

  explicit NativeAppWheelOverlay(QWidget* parent);
  ~NativeAppWheelOverlay() override;

  // Shows the wheel for the photo beside anchor (in the overlay's coordinates); nothing when
  // there is no application to show.
  void present(const QRect& anchor, const WheelPhoto& photo, const std::vector<NativeLauncherApp>& apps);
  void dismiss();
  bool isShown() const { return photo_.has_value(); }
  std::optional<QString> presentedStackID() const;

  // Geometry of the current presentation, in the overlay's coordinates.
  QRect panelGeometry() const;
  QRect connectorRect() const { return connector_; }
  QRect holeRect() const { return hole_; }
  bool placesBelow() const { return placesBelow_; }
  AppWheelActionPanel& panel() const { return *panel_; }

  // The actions; each closes the wheel.
  void revealAction();
  void copyPathAction();
  void airDropAction();
  void openDefaultAction();
  void openWithAction(const QString& entryPath);
  // The "更多操作" menu; the caller shows it.
  QMenu* buildMoreMenu();
  // Applications that open the photo, other than the tiles, by name, at most nine.
  std::vector<InstalledApplication> compatibleApplications() const;

  std::function<void(const NativeLauncherApp&, const WheelPhoto&)> onLaunch;
  std::function<void(const WheelPhoto&)> onReveal;
  std::function<void(FeedbackKind, const QString&)> onFeedback;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void feedback(FeedbackKind kind, const QString& text);
  void handleAction(AppWheelActionPanel::Action action);
  bool inPanel(QPointF windowPoint) const;

  AppWheelActionPanel* panel_;
  std::optional<WheelPhoto> photo_;
  std::vector<NativeLauncherApp> apps_;
  QRect hole_;
  QRect connector_;
  bool placesBelow_ = true;
  bool dark_ = true;
  QPointer<QMenu> moreMenu_;
};
