#pragma once

#include "AppWheelPanelLayout.h"
#include "AppWheelTheme.h"
#include "NativeLauncherApp.h"

#include <QIcon>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class DSSpringValue;

// The app wheel's card: up to six application tiles and a "+" tile, the photo's file name,
// and a drawer of four actions (nearby device, file manager, other applications, copy path) that opens
// below or above the tiles. It paints all of its parts itself and reports what the user
// does through callbacks; it knows nothing of photos or launching. 336 × 144 in the wheel.
class AppWheelActionPanel : public QWidget {
  Q_OBJECT
 public:
  enum class Action { airDrop, finder, otherApps, copyPath };
  // An application tile: its icon when the entry names one the desktop has, else its
  // abbreviation on its colour.
  struct Tile {
    NativeLauncherApp app;
    QIcon icon;
    DSSpringValue* lift = nullptr;  // 1 at rest, 1.06 hovered
    // The shadow: the theme's opacity and radius 9 when new; a hover leaves it at 0.18 and
    // 10 in either theme, until the next theme change resets the opacity.
    qreal shadowOpacity = 0.18;
    qreal shadowRadius = 9;
  };

  explicit AppWheelActionPanel(QWidget* parent = nullptr);

  // A new photo's applications (tiles for the first six) and file name.
  void configure(const std::vector<NativeLauncherApp>& apps, const QString& fileName,
                 std::function<void(const NativeLauncherApp&)> onLaunch);
  // Opens or closes the drawer on the given side; animated over 0.3 s when asked and when
  // something changes.
  void setExpanded(bool expanded, bool growsUp, bool animated);
  // The tiles rise in one after another, then the file name fades in.
  void animateEntrance();
  bool isEntering() const { return entrance_.state() == QAbstractAnimation::Running; }
  // Ends a running entrance at once, for a panel that moves on to another photo.
  void prepareForSwitch();
  void applyTheme(const AppWheelTheme& theme);

  const std::vector<NativeLauncherApp>& apps() const { return apps_; }
  const std::vector<Tile>& tiles() const { return tiles_; }
  const QString& fileName() const { return fileName_; }
  bool isExpanded() const { return expanded_; }
  bool growsUp() const { return growsUp_; }
  const AppWheelTheme& theme() const { return theme_; }
  // Closed, only the tile area takes clicks; open, the whole panel.
  QRectF hitFrame() const { return AppWheelPanelLayout::hitFrame(width(), expanded_, growsUp_); }
  AppWheelPanelLayout::Geometry geometry() const { return AppWheelPanelLayout::layout(width(), int(tiles_.size()), growsUp_); }
  // The drawer's buttons, left to right, in panel coordinates.
  QRectF actionRect(Action action) const;
  // The card as drawn now (it moves while the drawer opens or closes).
  QRectF cardRect() const { return card_; }
  qreal cardRadius() const { return radius_; }
  qreal drawerOpacity() const { return drawerAlpha_; }
  // Degrees the "+" is turned: 45 while hovered.
  qreal plusTurn() const { return plusTurn_; }
  QColor plusFill() const { return plusFill_; }
  // The tiles in the order they are drawn: a hovered tile last, over its neighbours and the "+".
  std::vector<int> tilePaintOrder() const;
  // 17 points for an abbreviation of up to two characters, else 13.5.
  static qreal abbreviationSize(const QString& abbr);
  static QString tileToolTip(const NativeLauncherApp& app) { return QStringLiteral("用 ") + app.name + QStringLiteral(" 打开"); }
  // The icon an application's entry names, or a null one.
  static QIcon iconFor(const NativeLauncherApp& app);

  // What a click does, for assistive technologies: a tile launches its application, the "+"
  // and the drawer's buttons report as their clicks do. Out-of-range tiles do nothing.
  void pressTile(int index);
  void pressPlus();
  void pressAction(Action action);
  // A drawer button's title ("复制路径"); "展开更多操作" is the "+"'s.
  static QString actionTitle(Action action);
  static QString plusTitle() { return QStringLiteral("展开更多操作"); }
  // Whether the drawer's buttons are shown and take clicks.
  bool drawerShown() const { return drawerTakesClicks(); }

  std::function<void(bool)> onPlusHover;
  std::function<void()> onPlusClick;
  std::function<void(bool)> onPanelHover;
  std::function<void(Action)> onAction;

  QSize sizeHint() const override { return {336, int(AppWheelPanelLayout::kExpandedHeight)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // What lies under a point: a tile (its index), the "+", a drawer button, or nothing.
  struct Hit {
    enum class Kind { none, tile, plus, action } kind = Kind::none;
    int index = -1;
    bool operator==(const Hit&) const = default;
  };
  Hit hitAt(const QPointF& point) const;
  bool drawerTakesClicks() const { return expanded_ && drawerAlpha_ > 0; }
  void pointerAt(const QPointF& point);
  void setPlusHover(bool hovered);
  void setTileHover(int index, bool hovered);
  qreal tileShadowOpacity() const { return theme_.isDark() ? 0.18 : 0.12; }
  void settleCard();
  void paintTile(QPainter& p, const Tile& tile, const QRectF& rect, qreal entrance);
  void paintPlus(QPainter& p, const QRectF& rect, qreal entrance);
  void paintDrawer(QPainter& p);
  // 0 to 1: how far item i of the entrance has come (1 without an entrance).
  qreal entranceOf(int index) const;

  std::vector<NativeLauncherApp> apps_;
  std::vector<Tile> tiles_;
  QString fileName_;
  std::function<void(const NativeLauncherApp&)> onLaunch_;
  AppWheelTheme theme_{AppWheelTheme::Variant::dark};
  bool expanded_ = false;
  bool growsUp_ = false;
  QRectF card_;
  qreal radius_ = AppWheelPanelLayout::kCollapsedRadius;
  qreal drawerAlpha_ = 0;
  QVariantAnimation drawer_;
  QRectF cardFrom_;
  qreal radiusFrom_ = AppWheelPanelLayout::kCollapsedRadius;
  qreal alphaFrom_ = 0;
  bool plusHover_ = false;
  QColor plusFill_;
  qreal plusTurn_ = 0;
  QVariantAnimation plusTurnAnimation_;
  QVariantAnimation entrance_;
  qreal entranceSeconds_ = -1;  // negative: no entrance running
  qreal nameAlpha_ = 1;
  Hit hovered_;
  Hit pressed_;
};
