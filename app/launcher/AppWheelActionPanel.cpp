/*
 * Paints the app card and turns pointer events into hover effects and callbacks. hitAt() maps a
 * point to a part, pointerAt() moves the hover from one part to the next, and a release on the
 * part that was pressed goes to pressTile, pressPlus or pressAction. The drawer, entrance and "+"
 * animations only write member values and request a repaint; paintEvent draws from those values.
 * configure() builds the tiles, so call it before animateEntrance(), whose length depends on their
 * number. Opening the drawer is left to the owner, through onPlusClick and setExpanded().
 */
#include "AppWheelActionPanel.h"

#include "AppWheelAccessibility.h"
#include "LauncherAppIcon.h"

#include "design/DS.h"
#include "design/DSAnimation.h"
#include "design/DSShadowCache.h"
#include "design/DSSpringValue.h"
#include "design/SymbolRegistry.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

namespace {

using Layout = AppWheelPanelLayout;

constexpr int kDrawerMs = 300;
// Seconds between the starts of neighbouring items: after six tiles the "+" is item 6 and starts
// at 6 × 0.018 = 0.108 s.
constexpr qreal kStagger = 0.018;
// Seconds reserved for the last item's spring in the entrance's length; the spring's shape comes
// from the two entrance constants below.
constexpr qreal kTileSpring = 0.3;
constexpr qreal kNameDelay = 0.06;
constexpr qreal kNameFade = 0.16;

struct ActionSpec {
  AppWheelActionPanel::Action action;
  const char* title;
  const char* symbol;
};
// Screen position follows the enum value, not the row order here. Titles are UTF-8 and need
// fromUtf8; the symbol names are plain ASCII.
constexpr ActionSpec kActions[] = {
    {AppWheelActionPanel::Action::airDrop, "附近设备", "square.and.arrow.up"},
    {AppWheelActionPanel::Action::finder, "文件管理器", "folder"},
    {AppWheelActionPanel::Action::otherApps, "其他应用", "square.grid.2x2"},
    {AppWheelActionPanel::Action::copyPath, "复制路径", "doc.on.doc"},
};

// A spring given as the platform gives it (damping, stiffness, mass 1) as response and
// damping fraction.
DSAnimation tileHoverSpring() { return DSAnimation::spring(2 * M_PI / std::sqrt(250.0), 17 / (2 * std::sqrt(250.0))); }
// The response is 2π / √stiffness, about 0.363 s, and the fraction is damping / (2√stiffness) = 18
// / 34.64, about 0.52. Below 1 a spring overshoots before it settles. The root is written as a
// number so that both stay constexpr.
constexpr double kEntranceResponse = 2 * M_PI / 17.320508;  // stiffness 300
constexpr double kEntranceDamping = 18 / (2 * 17.320508);

QEasingCurve drawerCurve() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  // The first control point, (0.2, 0.9), puts most of the movement early, and the rest eases out.
  curve.addCubicBezierSegment(QPointF(0.2, 0.9), QPointF(0.22, 1.0), QPointF(1, 1));
  return curve;
}

QRectF lerp(const QRectF& a, const QRectF& b, qreal t) {
  return {a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width() + (b.width() - a.width()) * t,
          a.height() + (b.height() - a.height()) * t};
}

QColor times(QColor color, qreal factor) {
  // Multiplies the alpha the colour already has instead of replacing it: alpha 0.5 with factor
  // 0.34 gives 0.17.
  color.setAlphaF(static_cast<float>(color.alphaF() * factor));
  return color;
}

}  // namespace

AppWheelActionPanel::AppWheelActionPanel(QWidget* parent) : QWidget(parent) {
  AppWheelAccessibility::install(this);
  // Without tracking, Qt sends move events only while a button is held, and hovering would not
  // work.
  setMouseTracking(true);
  setAttribute(Qt::WA_TranslucentBackground);
  // Comes before settleCard(), which computes the card from width().
  resize(sizeHint());
  drawer_.setDuration(kDrawerMs);
  drawer_.setEasingCurve(drawerCurve());
  drawer_.setStartValue(0.0);
  drawer_.setEndValue(1.0);
  connect(&drawer_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const qreal t = v.toReal();
    const bool growsUp = growsUp_;
    // The start values are snapshots, but the target is worked out again on each tick, so a resize
    // or theme-independent state change during the animation is followed without restarting it.
    card_ = lerp(cardFrom_, Layout::cardFrame(width(), expanded_, growsUp), t);
    radius_ = radiusFrom_ + (Layout::cardRadius(expanded_) - radiusFrom_) * t;
    drawerAlpha_ = alphaFrom_ + ((expanded_ ? 1.0 : 0.0) - alphaFrom_) * t;
    update();
  });
  plusTurnAnimation_.setDuration(200);
  // Ease in and out, as the platform's standard curve.
  QEasingCurve easeInOut(QEasingCurve::BezierSpline);
  easeInOut.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
  plusTurnAnimation_.setEasingCurve(easeInOut);
  connect(&plusTurnAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    plusTurn_ = v.toReal();
    update();
  });
  connect(&entrance_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    entranceSeconds_ = v.toReal();
    const qreal n = entranceSeconds_ - kNameDelay;
    nameAlpha_ = std::clamp(n / kNameFade, 0.0, 1.0);
    // At 0.14 s the linear part is (0.14 − 0.06) / 0.16 = 0.5, which this turns into 0.75.
    nameAlpha_ = 1 - (1 - nameAlpha_) * (1 - nameAlpha_);  // ease out
    update();
  });
  // Back to the resting state: a negative time makes the paint methods skip the spring and the
  // fade.
  connect(&entrance_, &QVariantAnimation::finished, this, [this] {
    entranceSeconds_ = -1;
    nameAlpha_ = 1;
    update();
  });
  // Also gives plusFill_ its first colour, which has no default of its own.
  applyTheme(theme_);
  settleCard();
}

// Counts code points, not UTF-16 units, so a character stored as a surrogate pair counts once.
qreal AppWheelActionPanel::abbreviationSize(const QString& abbr) { return abbr.toUcs4().size() <= 2 ? 17 : 13.5; }

// A null icon is the signal for paintTile to draw the abbreviation instead.
QIcon AppWheelActionPanel::iconFor(const NativeLauncherApp& app) { return LauncherAppIcon::of(app).value_or(QIcon()); }

void AppWheelActionPanel::configure(const std::vector<NativeLauncherApp>& apps, const QString& fileName,
                                    std::function<void(const NativeLauncherApp&)> onLaunch) {
  apps_ = apps;
  onLaunch_ = std::move(onLaunch);
  fileName_ = fileName;
  setAccessibleName(fileName);
  // Tiles hold plain pointers to their springs, so these must be deleted before the vector is
  // cleared, or they would pile up with each new photo.
  for (Tile& tile : tiles_) delete tile.lift;
  tiles_.clear();
  for (int i = 0; i < Layout::tileCount(int(apps.size())); ++i) {
    Tile tile{apps[size_t(i)], iconFor(apps[size_t(i)]), new DSSpringValue(tileHoverSpring(), [this] { update(); }, this, 1)};
    // Replaces the struct's default of 0.18 with the current theme's value, 0.12 when the theme is
    // not dark.
    tile.shadowOpacity = tileShadowOpacity();
    tiles_.push_back(tile);
  }
  hovered_ = {};
  // Forgets a press begun on the previous tiles, so its release cannot launch an application from
  // the new set.
  pressed_ = {};
  update();
}

// Puts the card, corner radius and drawer opacity straight at their end state for the current
// expanded_ and growsUp_, which must be set beforehand.
void AppWheelActionPanel::settleCard() {
  card_ = Layout::cardFrame(width(), expanded_, growsUp_);
  radius_ = Layout::cardRadius(expanded_);
  drawerAlpha_ = expanded_ ? 1 : 0;
  update();
}

void AppWheelActionPanel::setExpanded(bool expanded, bool growsUp, bool animated) {
  const bool changed = expanded != expanded_ || growsUp != growsUp_;
  expanded_ = expanded;
  growsUp_ = growsUp;
  // Settles even when nothing changed, which also cuts short a running animation.
  if (!animated) {
    drawer_.stop();
    settleCard();
    return;
  }
  // An animated call that repeats the current target leaves a running animation alone instead of
  // restarting it.
  if (!changed) return;
  // From what is on screen now, so a reversal mid-way does not jump.
  cardFrom_ = card_;
  radiusFrom_ = radius_;
  alphaFrom_ = drawerAlpha_;
  drawer_.stop();
  drawer_.start();
}

void AppWheelActionPanel::animateEntrance() {
  entrance_.stop();
  // The "+" counts as one more item after the tiles.
  const qreal items = qreal(tiles_.size()) + 1;
  // Whichever ends later, the last item or the file name. Six tiles give max(6 × 0.018 + 0.3, 0.06
  // + 0.16) = 0.408 s; with no tiles it is 0.3 s.
  const qreal total = std::max((items - 1) * kStagger + kTileSpring, kNameDelay + kNameFade);
  entrance_.setStartValue(0.0);
  // The end value equals the duration in seconds and the easing stays linear, so the animated
  // value is simply the elapsed time.
  entrance_.setEndValue(total);
  entrance_.setDuration(int(std::lround(total * 1000)));
  // Set before the first tick, so a paint in between already finds the tiles, "+" and name
  // invisible.
  entranceSeconds_ = 0;
  nameAlpha_ = 0;
  entrance_.start();
  update();
}

void AppWheelActionPanel::prepareForSwitch() {
  entrance_.stop();
  // stop() does not emit finished(), so the resting values that handler would set are set here.
  entranceSeconds_ = -1;
  nameAlpha_ = 1;
  update();
}

// While the entrance runs, the result is seconds since the item's own start, not a fraction: item
// 3 at 0.1 s gives 0.1 − 0.054 = 0.046, and an item not yet started gives 0. Without an entrance
// it is 1.
qreal AppWheelActionPanel::entranceOf(int index) const {
  if (entranceSeconds_ < 0) return 1;
  return std::max(0.0, entranceSeconds_ - index * kStagger);
}

void AppWheelActionPanel::applyTheme(const AppWheelTheme& theme) {
  theme_ = theme;
  plusFill_ = theme_.moreFill();
  // Applies to a hovered tile too; its radius and lift stay as they are.
  for (Tile& tile : tiles_) tile.shadowOpacity = tileShadowOpacity();
  update();
}

QRectF AppWheelActionPanel::actionRect(Action action) const {
  const QRectF drawer = geometry().drawer;
  // Four buttons of 66 with gaps of 6 take 4 × 66 + 3 × 6 = 282. In a panel 336 wide the row
  // starts at 27, and the fourth button spans 243 to 309.
  const qreal x0 = (width() - 282) / 2;
  return {x0 + int(action) * 72, drawer.top() + 6, 66, 40};
}

// Tests the resting rectangles, so a tile enlarged by hovering does not gain a larger target. For
// a drawer button the index is the Action's value, which mouseReleaseEvent casts back.
AppWheelActionPanel::Hit AppWheelActionPanel::hitAt(const QPointF& point) const {
  const AppWheelPanelLayout::Geometry g = geometry();
  for (int i = 0; i < int(g.tiles.size()); ++i) {
    if (g.tiles[size_t(i)].contains(point)) return {Hit::Kind::tile, i};
  }
  if (g.plus.contains(point)) return {Hit::Kind::plus, 0};
  // False as soon as closing begins, even while the buttons are still fading out.
  if (drawerTakesClicks()) {
    for (const ActionSpec& spec : kActions) {
      if (actionRect(spec.action).contains(point)) return {Hit::Kind::action, int(spec.action)};
    }
  }
  return {};
}

void AppWheelActionPanel::setPlusHover(bool hovered) {
  if (hovered == plusHover_) return;
  plusHover_ = hovered;
  plusTurnAnimation_.stop();
  // Starts from the angle on screen, so leaving halfway turns back without a jump.
  plusTurnAnimation_.setStartValue(plusTurn_);
  plusTurnAnimation_.setEndValue(hovered ? 45.0 : 0.0);
  plusTurnAnimation_.start();
  // The hover fill stays after the hover ends, until the next theme.
  plusFill_ = times(theme_.isDark() ? QColor(Qt::white) : QColor(Qt::black), hovered ? 0.16 : 0.10);
  if (onPlusHover) onPlusHover(hovered);
  update();
}

void AppWheelActionPanel::setTileHover(int index, bool hovered) {
  if (index < 0 || index >= int(tiles_.size())) return;
  Tile& tile = tiles_[size_t(index)];
  // Only the scale springs; shadow opacity and radius switch at once and show with the repaint
  // that pointerAt() requests.
  tile.lift->setTarget(hovered ? 1.06 : 1);
  tile.shadowOpacity = hovered ? 0.28 : 0.18;
  tile.shadowRadius = hovered ? 14 : 10;
}

std::vector<int> AppWheelActionPanel::tilePaintOrder() const {
  std::vector<int> order;
  const int hovered = hovered_.kind == Hit::Kind::tile ? hovered_.index : -1;
  for (int i = 0; i < int(tiles_.size()); ++i) {
    // Four tiles with tile 1 hovered give 0, 2, 3, 1.
    if (i != hovered) order.push_back(i);
  }
  if (hovered >= 0 && hovered < int(tiles_.size())) order.push_back(hovered);
  return order;
}

void AppWheelActionPanel::pointerAt(const QPointF& point) {
  const Hit hit = hitAt(point);
  // Moving within one part ends here, so the hover callbacks and animations fire only when the
  // part changes.
  if (hit == hovered_) return;
  // The old part is released before the new one is entered, so onPlusHover(false) comes before any
  // effect on the next part.
  if (hovered_.kind == Hit::Kind::tile) setTileHover(hovered_.index, false);
  if (hovered_.kind == Hit::Kind::plus) setPlusHover(false);
  hovered_ = hit;
  if (hit.kind == Hit::Kind::tile) setTileHover(hit.index, true);
  if (hit.kind == Hit::Kind::plus) setPlusHover(true);
  setCursor(hit.kind == Hit::Kind::none ? Qt::ArrowCursor : Qt::PointingHandCursor);
  update();
}

void AppWheelActionPanel::mouseMoveEvent(QMouseEvent* event) { pointerAt(event->position()); }

void AppWheelActionPanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = hitAt(event->position());
}

void AppWheelActionPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const Hit hit = hitAt(event->position());
  const Hit pressed = pressed_;
  // Cleared before the action runs, so the press is used up whatever the callback does.
  pressed_ = {};
  // Dragging to another part before letting go cancels the click. Two hits on nothing are equal
  // and fall through to the empty case.
  if (hit != pressed) return;
  switch (hit.kind) {
    case Hit::Kind::tile:
      pressTile(hit.index);
      break;
    case Hit::Kind::plus:
      pressPlus();
      break;
    case Hit::Kind::action:
      pressAction(Action(hit.index));
      break;
    case Hit::Kind::none:
      break;
  }
}

void AppWheelActionPanel::pressTile(int index) {
  // An empty onLaunch_ is skipped, since calling an empty std::function throws.
  if (index < 0 || index >= int(tiles_.size()) || !onLaunch_) return;
  onLaunch_(tiles_[size_t(index)].app);
}

// Only reports the click; the drawer stays as it is until setExpanded() is called.
void AppWheelActionPanel::pressPlus() {
  if (onPlusClick) onPlusClick();
}

void AppWheelActionPanel::pressAction(Action action) {
  if (onAction) onAction(action);
}

QString AppWheelActionPanel::actionTitle(Action action) {
  for (const ActionSpec& spec : kActions) {
    if (spec.action == action) return QString::fromUtf8(spec.title);
  }
  return {};
}

void AppWheelActionPanel::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (onPanelHover) onPanelHover(true);
}

void AppWheelActionPanel::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // A point outside the widget clears the hover and restores the arrow cursor, because no further
  // move event arrives once the pointer has left.
  pointerAt(QPointF(-1, -1));
  if (onPanelHover) onPanelHover(false);
}

void AppWheelActionPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A running drawer animation already follows the new width on its next tick, and settling here
  // would jump to its end.
  if (drawer_.state() != QAbstractAnimation::Running) settleCard();
}

bool AppWheelActionPanel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const Hit hit = hitAt(help->pos());
    QString tip;
    if (hit.kind == Hit::Kind::tile) tip = tileToolTip(tiles_[size_t(hit.index)].app);
    if (hit.kind == Hit::Kind::plus) tip = plusTitle();
    // The painted name may be shortened in the middle; the tooltip gives it in full.
    if (hit.kind == Hit::Kind::none && geometry().fileName.contains(help->pos())) tip = fileName_;
    if (tip.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), tip, this);
    }
    // Handled even without a tip, so QWidget's own tooltip handling does not run.
    return true;
  }
  return QWidget::event(event);
}

void AppWheelActionPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  const bool dark = theme_.isDark();

  // The card, its shadow 10 points down, and the sheen inside it.
  DSShadowCache::paint(p, card_, radius_, dark ? 30 : 24, QPointF(0, 10), times(theme_.shadow(), dark ? 0.34 : 0.20));
  QPainterPath card;
  card.addRoundedRect(card_, radius_, radius_);
  p.fillPath(card, theme_.panelBackground());
  QLinearGradient sheen(card_.topLeft(), card_.bottomLeft());
  sheen.setColorAt(0, theme_.sheenTop());
  sheen.setColorAt(0.45, Qt::transparent);
  sheen.setColorAt(1, theme_.sheenBottom());
  p.fillPath(card, sheen);
  QPainterPath border;
  // Moved in by half the pen's width, so the 1-point stroke lies wholly inside the card's edge.
  border.addRoundedRect(card_.adjusted(0.5, 0.5, -0.5, -0.5), radius_ - 0.5, radius_ - 0.5);
  p.strokePath(border, QPen(theme_.panelBorder(), 1));

  const AppWheelPanelLayout::Geometry g = geometry();
  p.fillRect(g.divider, times(theme_.divider(), drawerAlpha_));
  const std::vector<int> order = tilePaintOrder();
  // The same condition that makes tilePaintOrder() put the hovered tile last, which lets the two
  // calls below split the list at its final entry.
  const bool tileHovered = hovered_.kind == Hit::Kind::tile && hovered_.index >= 0 && hovered_.index < int(tiles_.size());
  const auto paintTiles = [&](size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      const auto i = size_t(order[k]);
      paintTile(p, tiles_[i], g.tiles[i], entranceOf(int(i)));
    }
  };
  paintTiles(0, order.size() - (tileHovered ? 1 : 0));
  // Its entrance index is the tile count, so it starts after the last tile.
  paintPlus(p, g.plus, entranceOf(int(tiles_.size())));
  if (tileHovered) paintTiles(order.size() - 1, order.size());

  const QFont nameFont = DS::Font::system(10.5, QFont::Medium);
  p.setFont(nameFont);
  p.setPen(times(theme_.filename(), nameAlpha_));
  p.drawText(g.fileName, Qt::AlignCenter, QFontMetricsF(nameFont).elidedText(fileName_, Qt::ElideMiddle, g.fileName.width()));
  if (drawerAlpha_ > 0) paintDrawer(p);
}

void AppWheelActionPanel::paintTile(QPainter& p, const Tile& tile, const QRectF& rect, qreal entrance) {
  // The entrance: a spring from 0.78 to full size and a 0.14 s fade, from the item's start.
  const qreal grow = entrance >= 1 && entranceSeconds_ < 0 ? 1 : DSAnimation::springPosition(kEntranceResponse, kEntranceDamping, entrance);
  // The entrance and hover scales multiply: a settled tile that is hovered is drawn at (0.78 +
  // 0.22) × 1.06 = 1.06.
  const qreal scale = (0.78 + 0.22 * grow) * tile.lift->value();
  const qreal opacity = entranceSeconds_ < 0 ? 1 : std::clamp(entrance / 0.14, 0.0, 1.0);
  // Returns before save(), so the painter's state stack stays balanced.
  if (opacity <= 0) return;
  p.save();
  p.setOpacity(opacity);
  // Moving the origin to the centre and back makes the tile scale about its middle instead of the
  // panel's corner.
  p.translate(rect.center());
  p.scale(scale, scale);
  p.translate(-rect.center());
  // The shadow's opacity scales the theme's shadow colour, alpha included.
  DSShadowCache::paint(p, rect, 12, tile.shadowRadius, QPointF(0, 3), times(theme_.shadow(), tile.shadowOpacity));
  QPainterPath shape;
  shape.addRoundedRect(rect, 12, 12);
  if (!tile.icon.isNull()) {
    p.fillPath(shape, theme_.wellFill());
    // Inset by half the 0.7 pen, with the corner radius reduced by the same 0.35 so both curves
    // share a centre.
    QPainterPath edge;
    edge.addRoundedRect(rect.adjusted(0.35, 0.35, -0.35, -0.35), 11.65, 11.65);
    p.strokePath(edge, QPen(theme_.wellBorder(), 0.7));
    const QRectF inner = rect.adjusted(4, 4, -4, -4);
    // QIcon paints into whole-pixel rectangles, hence the rounding outwards.
    tile.icon.paint(&p, inner.toAlignedRect());
  } else {
    p.fillPath(shape, tile.app.color());
    p.setFont(DS::Font::system(abbreviationSize(tile.app.abbr), QFont::Bold));
    p.setPen(Qt::white);
    p.drawText(rect, Qt::AlignCenter, tile.app.abbr);
  }
  p.restore();
}

void AppWheelActionPanel::paintPlus(QPainter& p, const QRectF& rect, qreal entrance) {
  // The same entrance as a tile's, without a hover lift; hovering shows in the shadow, the fill
  // and the turn.
  const qreal grow = entranceSeconds_ < 0 ? 1 : DSAnimation::springPosition(kEntranceResponse, kEntranceDamping, entrance);
  const qreal opacity = entranceSeconds_ < 0 ? 1 : std::clamp(entrance / 0.14, 0.0, 1.0);
  if (opacity <= 0) return;
  p.save();
  p.setOpacity(opacity);
  p.translate(rect.center());
  p.scale(0.78 + 0.22 * grow, 0.78 + 0.22 * grow);
  p.translate(-rect.center());
  DSShadowCache::paint(p, rect, rect.height() / 2, plusHover_ ? 10 : 6, QPointF(0, 2),
                       times(theme_.shadow(), plusHover_ ? 0.16 : 0.08));
  p.setPen(QPen(theme_.moreBorder(), 0.9));
  p.setBrush(plusFill_);
  p.drawEllipse(rect.adjusted(0.45, 0.45, -0.45, -0.45));
  // The plus turns about its own centre.
  p.translate(rect.center());
  // The origin already lies at the centre, so the symbol's square from −7.5 to 7.5 turns in place;
  // at 45 degrees the plus reads as a cross.
  p.rotate(plusTurn_);
  SymbolRegistry::paint(p, QRectF(-7.5, -7.5, 15, 15), QStringLiteral("plus"), theme_.moreTint());
  p.restore();
}

void AppWheelActionPanel::paintDrawer(QPainter& p) {
  p.save();
  // Fades symbols, titles and hover background together with the card's growth.
  p.setOpacity(drawerAlpha_);
  const QFont titleFont = DS::Font::system(10.5, QFont::Medium);
  for (const ActionSpec& spec : kActions) {
    const QRectF r = actionRect(spec.action);
    if (hovered_.kind == Hit::Kind::action && hovered_.index == int(spec.action)) {
      QPainterPath back;
      back.addRoundedRect(r, 10, 10);
      p.fillPath(back, theme_.actionHover());
    }
    // Within the 40-point button the symbol takes 5 to 20 from the top and the title 22 to 36.
    SymbolRegistry::paint(p, QRectF(r.center().x() - 7.5, r.top() + 5, 15, 15), QString::fromLatin1(spec.symbol), theme_.actionText());
    p.setFont(titleFont);
    p.setPen(theme_.actionText());
    const QString title = actionTitle(spec.action);
    p.drawText(QRectF(r.left(), r.top() + 22, r.width(), 14), Qt::AlignCenter,
               QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, r.width()));
  }
  p.restore();
}
