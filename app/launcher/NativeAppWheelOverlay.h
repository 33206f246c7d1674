#pragma once

#include "AppWheelActionPanel.h"
#include "NativeLauncherApp.h"

#include "design/KeyRouter.h"
#include "platform/DesktopApplications.h"

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>


class DSScaleFadeEffect;
class WheelFocusVeil;

// The open-with wheel over one photo of a grid: the grid dims and blurs except the photo's
// cell, a short line joins the cell to the card of quick applications, and the card's
// drawer offers sending to a nearby device, the file manager, other applications and copying the path. It
// opens the photo itself with the desktop's applications and reports the rest to its owner.
// It closes on Escape, on a click or scroll outside the card, and after an action. Laid
// over the owner's grid, covering it; the card is a sibling above it, so that clicks beside
// the card reach the grid.
class NativeAppWheelOverlay : public QWidget {
  Q_OBJECT
 public:
  // The photo the wheel is for, as its owner knows it.
  struct Photo {
    QString id;
    QString filePath;
    QString fileName;
  };
  enum class Feedback { success, warning };

  static constexpr qreal kPanelWidth = 336;
  static constexpr qreal kMargin = 22;
  static constexpr qreal kGap = 14;
  static constexpr qreal kHoleGrowth = 8;
  static constexpr int kMaxOtherApps = 9;

  explicit NativeAppWheelOverlay(QWidget* parent = nullptr);
  ~NativeAppWheelOverlay() override;

  // Shows the wheel for a photo whose cell is `anchor` (in this widget); nothing without apps.
  void present(const QRectF& anchor, const Photo& photo, const std::vector<NativeLauncherApp>& apps);
  void dismiss(bool animated);
  // The shown photo's id, or none when hidden.
  std::optional<QString> presentedStackID() const;
  // The shown photo, or none when hidden.
  std::optional<Photo> presentedPhoto() const;

  // Where the card goes for a cell in an area of that size, and whether it sits below.
  struct Placement {
    QRectF panel;  // 336 × 144
    bool below = true;
    QRectF connector;
  };
  static Placement place(const QRectF& anchor, const QSizeF& area);

  AppWheelActionPanel* panel() const { return panel_; }
  WheelFocusVeil* veil() const { return veil_; }
  QMenu* moreMenu() const { return moreMenu_; }
  // The applications other than the tiles that open the photo, by name, at most nine.
  std::vector<QString> otherApplications() const;
  // The panel's scale while it springs in from 0.94 (1 at rest).
  qreal panelScale() const;
  // The spring of the panel's entrance at a time after it began (0.34 s long).
  static qreal entranceScaleAt(qreal seconds);

  std::function<void(const NativeLauncherApp&, const Photo&)> onLaunch;
  std::function<void(const Photo&)> onReveal;
  std::function<void(Feedback, const QString&)> onFeedback;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void plusHoverChanged(bool hovering);
  void scheduleCollapse(int milliseconds);
  // Whether a point of this widget lies on the card's part that takes clicks.
  bool onCard(const QPointF& point) const;
  void installMonitors();
  void removeMonitors();
  void presentMoreMenu();
  // The desktop's applications for the photo, less the tiles, by name, at most nine.
  std::vector<DesktopApplications::Application> compatibleApplications() const;
  // What lies below the overlay, drawn at `scale`, for the veil's blur.
  QImage snapshotBelow(qreal scale) const;
  void revealAction();
  void copyPathAction();
  void airDropAction();
  void openDefaultAction();
  void openWithAction(const QString& application, const QString& name);
  void feedback(Feedback kind, const QString& text);
  void finishDismiss(QUuid token);

  class Connector;
  AppWheelActionPanel* panel_;
  WheelFocusVeil* veil_;
  Connector* connectorView_;
  DSScaleFadeEffect* panelFade_;
  std::optional<Photo> photo_;
  std::vector<NativeLauncherApp> apps_;
  QUuid token_ = QUuid::createUuid();
  bool placesBelow_ = true;
  bool monitoring_ = false;
  KeyRouter::Token escapeKey_ = 0;
  bool shown_ = false;
  QTimer expandTimer_;
  QTimer collapseTimer_;
  QPointer<QMenu> moreMenu_;
};
