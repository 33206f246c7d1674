/*
 * Runs the map's floating toolbox, which is either a folded orb, with a GPS pill beside it when
 * positions are missing, or an open panel of four tools. Inputs and the open state live in
 * members; refresh() derives the texts, enabled rows, pulse and shadow from them. Two springs, one
 * for opening and one for the pill, call layoutFrame() as they move, and it sizes the widget and
 * places its parts. A chosen tool goes through activateTool(), which folds the menu and then calls
 * the owner's callback.
 */
#include "MapFloatingGlassOrbMenu.h"

#include "MapDrawnButton.h"

#include "core/TabTourRuntime.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSAnimation.h"
#include "design/DSSpringValue.h"
#include "design/DSSurface.h"
#include "design/NativeDockMagnificationList.h"
#include "design/SymbolRegistry.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// The order is the row order: the dock items, the accessible buttons and the tooltip's row lookup
// all rely on it.
const QStringList kToolIDs{QStringLiteral("archive"), QStringLiteral("gps"), QStringLiteral("studio"), QStringLiteral("play")};
constexpr int kPanelChrome = 52;  // title row, insets and spacing around the dock list

// A button that is only there for assistive technology: it draws nothing and lets the pointer
// through to the dock row beneath it.
class AccessibleRowButton : public QAbstractButton {
 public:
  // It takes neither focus nor mouse; what remains is its name, its enabled state and its clicked
  // signal.
  explicit AccessibleRowButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {}
};

// Does not clamp t, so callers that need a value within a and b clamp it themselves.
qreal mix(qreal a, qreal b, qreal t) { return a + (b - a) * t; }

}  // namespace

// Builds the child widgets first, then the pulse, springs, shadow and shortcut, and calls
// refresh() last because that touches all of them. The draw functions read the springs too, but
// run only when something is painted.
MapFloatingGlassOrbMenu::MapFloatingGlassOrbMenu(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("map.toolbox"));
  setAttribute(Qt::WA_TranslucentBackground);

  // Layer 1: the panel, drawn at its open size at the bottom trailing corner.
  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("map.toolbox.panel"));
  auto* panelRow = new QHBoxLayout(panel_);
  panelRow->setContentsMargins(0, 0, 0, 0);
  panelRow->setSpacing(0);
  auto* collapse = new MapDrawnButton;
  collapse->setObjectName(QStringLiteral("map.toolbox.collapse"));
  collapse->setFixedWidth(26);
  collapse->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  collapse->setToolTip(QStringLiteral("收起地图工具箱（Esc）"));
  collapse->setAccessibleName(QStringLiteral("收起地图工具箱"));
  collapse->draw = [](QPainter& p, const QRectF& r) {
    p.fillRect(r, DS::System::label.withOpacity(0.035 / 0.85).current());
    SymbolRegistry::paint(p, QRectF(r.center() - QPointF(5.5, 5.5), QSizeF(11, 11)), QStringLiteral("chevron.right.2"),
                          DS::System::secondaryLabel.current());
  };
  connect(collapse, &QAbstractButton::clicked, this, &MapFloatingGlassOrbMenu::collapse);
  panelRow->addWidget(collapse);
  auto* divider = new MapDrawnButton;
  divider->setAttribute(Qt::WA_TransparentForMouseEvents);
  divider->setFixedWidth(1);
  divider->draw = [](QPainter& p, const QRectF& r) { p.fillRect(r, DS::Color::hairline.withOpacity(2.8 * 0.28).current()); };
  panelRow->addWidget(divider);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(8);
  auto* titleRow = new QHBoxLayout;
  titleRow->setContentsMargins(6, 2, 6, 0);
  titleRow->setSpacing(7);
  auto* sparkle = new MapDrawnButton;
  sparkle->setAttribute(Qt::WA_TransparentForMouseEvents);
  sparkle->setFixedSize(14, 14);
  sparkle->draw = [](QPainter& p, const QRectF& r) {
    SymbolRegistry::paint(p, QRectF(r.center() - QPointF(5.75, 5.75), QSizeF(11.5, 11.5)), QStringLiteral("sparkles"),
                          DS::Color::accent.current());
  };
  titleRow->addWidget(sparkle);
  auto* title = new QLabel(QStringLiteral("地图工具箱"));
  title->setFont(DS::Font::system(12, QFont::DemiBold, DS::Font::Design::Rounded));
  titleRow->addWidget(title);
  titleRow->addStretch(1);
  column->addLayout(titleRow);
  dock_ = new NativeDockMagnificationList;
  dock_->setObjectName(QStringLiteral("map.toolbox.dock"));
  // expandedHeight() starts from the same figure, so a new tool makes the dock and the panel grow
  // together.
  dock_->setFixedHeight(int(NativeDockMagnificationList::preferredHeight(int(kToolIDs.size()))));
  dock_->installEventFilter(this);  // a row's reason as its tooltip
  column->addWidget(dock_);
  column->addStretch(1);
  panelRow->addLayout(column, 1);
  // The dock list for assistive technology: a column of buttons, one per row, over the rows.
  dockButtons_ = new QWidget(dock_);
  // Clicks fall through to the dock, which handles the pointer itself.
  dockButtons_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* buttons = new QVBoxLayout(dockButtons_);
  // The top margin and the button height repeat the dock's own padding and row stride, which keeps
  // each button over its row.
  buttons->setContentsMargins(0, int(NativeDockMagnificationList::verticalPad), 0, 0);
  buttons->setSpacing(0);
  for (const QString& id : kToolIDs) {
    auto* button = new AccessibleRowButton(dockButtons_);
    button->setObjectName(QStringLiteral("map.toolbox.tool.") + id);
    button->setFixedHeight(int(NativeDockMagnificationList::rowStride));
    // The id is captured by value, as the loop variable is gone by the time a click arrives.
    connect(button, &QAbstractButton::clicked, this, [this, id] { activateTool(id); });
    toolButtons_.insert(id, button);
    buttons->addWidget(button);
  }
  buttons->addStretch(1);

  // Layer 2: the folded bar, the GPS pill and the orb.
  badge_ = new MapDrawnButton(this);
  badge_->setObjectName(QStringLiteral("map.toolbox.badge"));
  badge_->setToolTip(QStringLiteral("点击直接补全缺失的 GPS 定位"));
  static_cast<MapDrawnButton*>(badge_)->draw = [this](QPainter& p, const QRectF& r) {
    const qreal shown = badgeShown_->value();
    // Visible only as far as the pill is in and the menu is folded, so opening the panel fades it
    // even before its own spring has gone back.
    p.setOpacity(std::clamp(shown, 0.0, 1.0) * (1 - std::clamp(expansion_->value(), 0.0, 1.0)));
    // It comes in from the trailing edge.
    const qreal slide = (1 - std::clamp(shown, 0.0, 1.0)) * 24;
    const QColor accent = DS::Color::accent.current();
    const qreal dot = 6.5;
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawEllipse(QRectF(14 + slide, r.center().y() - dot / 2, dot, dot));
    const QFont font = DS::Font::system(11, QFont::DemiBold, DS::Font::Design::Rounded);
    p.setFont(font);
    p.setPen(accent);
    const qreal left = 14 + dot + 6 + slide;
    // The bar is narrow while it springs, so the width is kept from going negative and the text is
    // shortened to fit. In a bar 100 wide, at rest, the text starts at 26.5 and gets 65.8.
    const QRectF text(left, r.top(), std::max(0.0, r.width() - left - 6 - 1.7), r.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(inputs_.missingGPSBadgeText.value_or(QString()), Qt::ElideRight, text.width()));
    // The separator before the orb.
    p.fillRect(QRectF(r.right() - 0.7, r.center().y() - 10, 0.7, 20), DS::System::label.withOpacity(0.1 / 0.85).current());
  };
  // Goes straight to the owner without opening the panel; nothing happens when no callback is set.
  connect(badge_, &QAbstractButton::clicked, this, [this] {
    if (onOpenGPSDirect) onOpenGPSDirect();
  });
  orb_ = new MapDrawnButton(this);
  orb_->setObjectName(QStringLiteral("map.toolbox.orb"));
  orb_->setFixedSize(kOrb, kOrb);
  orb_->setToolTip(QStringLiteral("打开地图工具箱"));
  orb_->setAccessibleName(QStringLiteral("打开地图工具箱"));
  static_cast<MapDrawnButton*>(orb_)->draw = [this](QPainter& p, const QRectF& r) {
    const bool accent = inputs_.isGPSTagging || inputs_.isPlaying;
    // The folded bar fades as the panel opens.
    p.setOpacity(1 - std::clamp(expansion_->value(), 0.0, 1.0));
    // The pulse's opacity is confined to the symbol, so the status dot below stays steady.
    p.save();
    if (isPulsing()) p.setOpacity(p.opacity() * pulse_->currentValue().toReal());
    const qreal side = 18.5 * 1.1;
    SymbolRegistry::paint(p, QRectF(r.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), orbSymbol(),
                          accent ? DS::Color::accent.current() : DS::System::label.current());
    p.restore();
    if (showsStatusDot()) {
      // A white disc of 9 px with an accent disc of 5.8 px inside it, which leaves a 1.6 px rim.
      const QRectF dot(r.right() + 1 - 6 - 9, r.top() + 6, 9, 9);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawEllipse(dot);
      p.setBrush(DS::Color::accent.current());
      p.drawEllipse(dot.adjusted(1.6, 1.6, -1.6, -1.6));
    }
  };
  connect(orb_, &QAbstractButton::clicked, this, &MapFloatingGlassOrbMenu::expand);

  // The orb's symbol breathes while a playback runs.
  pulse_ = new QVariantAnimation(this);
  // Start and end are the same value, so the endless loop has no jump where it wraps.
  pulse_->setStartValue(1.0);
  pulse_->setKeyValueAt(0.5, 0.38);
  pulse_->setEndValue(1.0);
  pulse_->setDuration(1400);
  pulse_->setLoopCount(-1);
  pulse_->setEasingCurve(QEasingCurve::InOutSine);
  connect(pulse_, &QVariantAnimation::valueChanged, orb_, qOverload<>(&QWidget::update));

  // Both springs share one callback because the widget's width depends on both values at once.
  expansion_ = new DSSpringValue(DSAnimation::spring(0.38, 0.78), [this] { layoutFrame(); }, this);
  badgeShown_ = new DSSpringValue(DSAnimation::spring(0.38, 0.8), [this] { layoutFrame(); }, this);

  shadow_ = new QGraphicsDropShadowEffect(this);
  shadow_->setColor(QColor(0, 0, 0, int(0.12 * 255)));
  shadow_->setBlurRadius(10);
  shadow_->setOffset(0, 4);
  setGraphicsEffect(shadow_);

  // A change of appearance can also switch reduced motion, which decides whether the pulse may
  // run.
  connect(&Appearance::shared(), &Appearance::changed, this, &MapFloatingGlassOrbMenu::refresh);
  escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // Works wherever the focus is in the window, which is why refresh() has to disable it while the
  // menu is folded.
  escape_->setContext(Qt::WindowShortcut);
  connect(escape_, &QShortcut::activated, this, [this] {
    if (!TabTourRuntime::isActive) this->collapse();  // Esc ends a workspace tour first
  });
  refresh();
}

MapFloatingGlassOrbMenu::~MapFloatingGlassOrbMenu() = default;

// Height of the open panel for the current number of tools: the dock's preferred height plus 52
// px.
int MapFloatingGlassOrbMenu::expandedHeight() {
  return int(NativeDockMagnificationList::preferredHeight(int(kToolIDs.size()))) + kPanelChrome;
}

// Replaces the whole set at once; nothing is merged with the earlier inputs.
void MapFloatingGlassOrbMenu::setInputs(const Inputs& inputs) {
  inputs_ = inputs;
  refresh();
}

// Stands above the inputs: toolHint() returns this reason before it looks at them. The reason must
// have text, because an empty hint counts as enabled.
void MapFloatingGlassOrbMenu::setToolUnavailable(const QString& id, const QString& reason) {
  unavailable_.insert(id, reason);
  refresh();
}

// Folds the menu first, so the callback meets it already closed, and a tool that cannot run folds
// it as well. The conditions mirror those of toolHint(); a change to one belongs in the other.
void MapFloatingGlassOrbMenu::activateTool(const QString& id) {
  collapse();
  if (unavailable_.contains(id)) return;
  if (id == QLatin1String("archive")) {
    if (inputs_.archiveTripCount >= 1 && onOpenArchive) onOpenArchive();
  } else if (id == QLatin1String("gps")) {
    if (onToggleGPS) onToggleGPS();
  } else if (id == QLatin1String("studio")) {
    if (inputs_.hasDays && onOpenStudio) onOpenStudio();
  } else if (id == QLatin1String("play")) {
    if (inputs_.hasDays && onTogglePlayback) onTogglePlayback();
  }
}

void MapFloatingGlassOrbMenu::expand() {
  if (expanded_) return;
  expanded_ = true;
  // The panel grows out of the orb's corner: drawn once at its open size, then shown scaled.
  refresh();
  panel_->setFixedSize(kExpandedWidth, expandedHeight());
  // The layout of a panel that is not showing would otherwise wait for the event loop, and the
  // picture would catch the children at their old places.
  panel_->layout()->activate();
  panelShot_ = panel_->grab();
  expansion_->setMotion(DSAnimation::spring(0.38, 0.78));
  // From here the spring drives layoutFrame(), which shows the live panel once the value rests at
  // 1.
  expansion_->setTarget(1, isVisible());
}

void MapFloatingGlassOrbMenu::collapse() {
  // activateTool() folds without asking first, so a call on a folded menu has to be harmless.
  if (!expanded_) return;
  expanded_ = false;
  // Taken before refresh(), which hides the live panel and hands the dock its folded state; the
  // picture that shrinks away is the panel as it last looked.
  panelShot_ = panel_->grab();
  refresh();
  expansion_->setMotion(DSAnimation::spring(0.36, 0.82));
  expansion_->setTarget(0, isVisible());
}

qreal MapFloatingGlassOrbMenu::expansion() const { return expansion_->value(); }

std::vector<SidebarDockItem> MapFloatingGlassOrbMenu::dockItems() const {
  std::vector<SidebarDockItem> items;
  for (const QString& id : kToolIDs) {
    SidebarDockItem item{id, toolTitle(id), toolSymbol(id), std::nullopt, toolSelected(id)};
    // A count of zero is left out, so the row shows no number instead of 0.
    if (id == QLatin1String("archive") && inputs_.archiveTripCount > 0) item.count = inputs_.archiveTripCount;
    item.enabled = toolEnabled(id);
    items.push_back(std::move(item));
  }
  return items;
}

// The two toggles are named for what the next click does: while a playback runs the row offers to
// stop it. An unknown id gives an empty title.
QString MapFloatingGlassOrbMenu::toolTitle(const QString& id) const {
  if (id == QLatin1String("archive")) return QStringLiteral("行程档案");
  if (id == QLatin1String("gps")) return inputs_.isGPSTagging ? QStringLiteral("退出补定位") : QStringLiteral("补全 GPS");
  if (id == QLatin1String("studio")) return QStringLiteral("手绘回忆地图");
  if (id == QLatin1String("play")) return inputs_.isPlaying ? QStringLiteral("停止回放") : QStringLiteral("徒步回放");
  return {};
}

// Derived from the hint, so a disabled tool always has a reason to show.
bool MapFloatingGlassOrbMenu::toolEnabled(const QString& id) const { return toolHint(id).isEmpty(); }

QString MapFloatingGlassOrbMenu::toolHint(const QString& id) const {
  if (unavailable_.contains(id)) return unavailable_.value(id);
  if (id == QLatin1String("archive") && inputs_.archiveTripCount < 1) {
    // While photos are still being read the hint asks for patience; afterwards it says what is
    // needed.
    return inputs_.isReading ? QStringLiteral("正在读取照片，行程整理好后即可查看")
                             : QStringLiteral("还没有行程：连续几天的拍摄会自动归档");
  }
  if ((id == QLatin1String("studio") || id == QLatin1String("play")) && !inputs_.hasDays) {
    if (inputs_.isReading) return QStringLiteral("正在读取拍摄位置，读到后即可使用");
    return id == QLatin1String("studio") ? QStringLiteral("还没有带定位的拍摄日，读到 GPS 后即可绘制")
                                         : QStringLiteral("还没有带定位的拍摄日可以回放");
  }
  // No hint means the tool can be used. GPS tagging ends up here whatever the inputs say, unless
  // it was marked unavailable.
  return {};
}

QString MapFloatingGlassOrbMenu::toolSymbol(const QString& id) const {
  if (id == QLatin1String("archive")) return QStringLiteral("books.vertical");
  if (id == QLatin1String("gps")) return QStringLiteral("location.viewfinder");
  if (id == QLatin1String("studio")) return QStringLiteral("map.fill");
  if (id == QLatin1String("play")) return inputs_.isPlaying ? QStringLiteral("stop.fill") : QStringLiteral("figure.walk");
  return {};
}

// Only the two tools with a running state can be selected; the others open something and are done.
bool MapFloatingGlassOrbMenu::toolSelected(const QString& id) const {
  return (id == QLatin1String("gps") && inputs_.isGPSTagging) || (id == QLatin1String("play") && inputs_.isPlaying);
}

// Playback wins over GPS tagging when both are on.
QString MapFloatingGlassOrbMenu::orbSymbol() const {
  if (inputs_.isPlaying) return QStringLiteral("figure.walk");
  if (inputs_.isGPSTagging) return QStringLiteral("location.viewfinder");
  return QStringLiteral("safari");
}

// A compact menu, an open one and one already tagging have no pill, even when a text is set.
bool MapFloatingGlassOrbMenu::showsBadge() const {
  return !inputs_.isCompact && !expanded_ && !inputs_.isGPSTagging && inputs_.missingGPSBadgeText.has_value();
}

// Looser than showsBadge(): tagging hides the pill but tints the glass by itself. A missing-GPS
// text alone does not tint a compact menu.
bool MapFloatingGlassOrbMenu::accentTinted() const {
  return !expanded_ && (inputs_.isGPSTagging || inputs_.isPlaying || (!inputs_.isCompact && inputs_.missingGPSBadgeText));
}

bool MapFloatingGlassOrbMenu::showsStatusDot() const { return inputs_.isGPSTagging || inputs_.isPlaying; }

// Read from the animation itself, so a stopped pulse leaves the symbol at full opacity wherever
// the cycle ended.
bool MapFloatingGlassOrbMenu::isPulsing() const { return pulse_->state() == QAbstractAnimation::Running; }

// The size the menu is heading for, not the one it has: size() follows the springs and differs
// while they move.
QSize MapFloatingGlassOrbMenu::targetSize() const {
  if (expanded_) return {kExpandedWidth, expandedHeight()};
  return {showsBadge() ? kBadgeWidth : kOrb, kOrb};
}

void MapFloatingGlassOrbMenu::refresh() {
  // The calls below can lead back here through the widgets they change. Such a nested call is
  // dropped, not queued.
  if (applying_) return;
  applying_ = true;
  for (const QString& id : kToolIDs) {
    QAbstractButton* button = toolButtons_.value(id);
    button->setText(toolTitle(id));
    button->setAccessibleName(toolTitle(id));
    button->setToolTip(toolHint(id));
    button->setEnabled(toolEnabled(id));
  }
  dock_->setItems(dockItems(), expanded_, [this](const QString& id) { activateTool(id); });
  // Pointer input and assistive technology reach only the layer that is up.
  panel_->setAttribute(Qt::WA_TransparentForMouseEvents, !expanded_);
  dockButtons_->setVisible(expanded_);
  escape_->setEnabled(expanded_);  // while collapsed Esc is left to others
  // All three must hold; showEvent() and hideEvent() call refresh() because visibility is one of
  // them.
  const bool pulse = inputs_.isPlaying && !Appearance::shared().reduceMotion() && isVisible();
  if (pulse && pulse_->state() != QAbstractAnimation::Running) pulse_->start();
  if (!pulse && pulse_->state() == QAbstractAnimation::Running) pulse_->stop();
  badgeShown_->setTarget(showsBadge() ? 1 : 0, isVisible());
  // Its shadow: deeper while open.
  shadow_->setColor(QColor(0, 0, 0, int((expanded_ ? 0.16 : 0.12) * 255)));
  shadow_->setBlurRadius(expanded_ ? 18 : 10);
  shadow_->setOffset(0, expanded_ ? 8 : 4);
  // Cleared before layoutFrame(), since a listener to sizeChanged may set new inputs and that
  // refresh must go through.
  applying_ = false;
  layoutFrame();
  update();
  orb_->update();
  badge_->update();
}

// Works out the frame for the springs' present values: first the folded width between orb and
// pill, then from there to the open panel. Half open, the menu is half way between its folded
// width and kExpandedWidth. The orb's size is the floor for both sides, should a spring run past
// its end.
void MapFloatingGlassOrbMenu::layoutFrame() {
  const qreal open = expansion_->value();
  const qreal badge = badgeShown_->value();
  const qreal folded = mix(kOrb, kBadgeWidth, badge);
  const QSize size(int(std::lround(std::max<qreal>(kOrb, mix(folded, kExpandedWidth, open)))),
                   int(std::lround(std::max<qreal>(kOrb, mix(kOrb, expandedHeight(), open)))));
  // The panel shows live once open, and as its picture while it springs.
  const bool settledOpen = expanded_ && !expansion_->isAnimating() && open == 1.0;
  panel_->setFixedSize(kExpandedWidth, expandedHeight());
  // Aligned to the bottom right corner, so the position is negative while the widget is smaller
  // than the panel.
  panel_->move(size.width() - kExpandedWidth, size.height() - expandedHeight());
  panel_->setVisible(settledOpen);
  // Follows the dock's size by hand, because the button column is not in any layout of the dock.
  dockButtons_->setGeometry(dock_->rect());
  const qreal barOpacity = 1 - std::clamp(open, 0.0, 1.0);
  orb_->move(size.width() - kOrb, size.height() - kOrb);
  // Hidden outright once faded, or it would lie over the open panel's corner and take its clicks.
  orb_->setVisible(barOpacity > 0.01);
  // The pill gets whatever lies left of the orb, which is nothing when the menu is a bare orb.
  const int badgeWidth = std::max(0, size.width() - kOrb);
  badge_->setGeometry(0, size.height() - kOrb, badgeWidth, kOrb);
  badge_->setVisible(badgeWidth > 8 && badge > 0.01 && barOpacity > 0.01);
  // Resizing and signalling only on a real change keeps listeners quiet during steps that round to
  // the same pixels. The signal comes after the resize, so they read the new size.
  if (size != this->size()) {
    setFixedSize(size);
    emit sizeChanged();
  }
  update();
}

void MapFloatingGlassOrbMenu::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal open = std::clamp(expansion_->value(), 0.0, 1.0);
  const qreal radius = mix(23, 22, open);
  // The glass, with the accent's tint while the folded orb tells of something at work; no
  // surface shadow of its own: the menu casts one (the effect above).
  // (The glass lays its tint at 0.16: half the accent makes the 8 % wash.)
  const std::optional<DynamicColor> tint =
      accentTinted() ? std::optional<DynamicColor>(DS::Color::accent.withOpacity(0.5)) : std::nullopt;
  DSSurface::glass(DSSurface::Shape::RoundedRect, radius, tint, !expanded_, DS::Color::controlFill, DS::Color::hairline,
                   DynamicColor::fixed(Qt::transparent))
      .paint(p, QRectF(rect()));
  // The picture stands in only while the live panel is hidden, so the two are not drawn over each
  // other. It gets the unclamped value, which lets its scale follow the spring.
  if (!panel_->isVisible() && open > 0.001) paintPanelSnapshot(p, expansion_->value());
}

void MapFloatingGlassOrbMenu::paintPanelSnapshot(QPainter& p, qreal progress) const {
  // Nothing has been grabbed until the menu first opens.
  if (panelShot_.isNull()) return;
  // Scale 0.52 and clear while folded, 1 and opaque while open, anchored at the bottom trailing corner.
  const qreal scale = mix(kCollapsedScale, 1, progress);
  // The size in logical pixels: a picture 600 px wide grabbed at a ratio of 2 counts as 300.
  const QSizeF shot = QSizeF(panelShot_.size()) / panelShot_.devicePixelRatio();
  // Taking the scaled size off the widget's right and bottom edges is what pins the corner. With a
  // folded scale of 0.52, half way gives 0.76.
  const QRectF target(width() - shot.width() * scale, height() - shot.height() * scale, shot.width() * scale,
                      shot.height() * scale);
  p.save();
  p.setOpacity(std::clamp(progress, 0.0, 1.0));
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The source rectangle is in the pixmap's own pixels, so the undivided size is used here.
  p.drawPixmap(target, panelShot_, QRectF(QPointF(0, 0), QSizeF(panelShot_.size())));
  p.restore();
}

// Watches the dock for tooltip requests and leaves its other events alone.
bool MapFloatingGlassOrbMenu::eventFilter(QObject* watched, QEvent* event) {
  if (watched == dock_ && event->type() == QEvent::ToolTip) {
    // The row under the pointer says why it does nothing yet, if it does not.
    auto* help = static_cast<QHelpEvent*>(event);
    // A pointer 2.5 strides below the top padding is on row 2, the third tool. Below the last row
    // there is no tool and so no hint.
    const int row = int((help->pos().y() - NativeDockMagnificationList::verticalPad) / NativeDockMagnificationList::rowStride);
    const QString hint = row >= 0 && row < kToolIDs.size() ? toolHint(kToolIDs.at(row)) : QString();
    if (hint.isEmpty()) {
      // Takes away a tip left from another row when this one has nothing to explain.
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), hint, dock_);
    }
    // Stops the event here, so the dock does not answer it with a tip of its own.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void MapFloatingGlassOrbMenu::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();  // the pulse runs only while it can be seen
}

void MapFloatingGlassOrbMenu::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Stops the pulse, which would otherwise keep ticking behind a hidden menu.
  refresh();
}
