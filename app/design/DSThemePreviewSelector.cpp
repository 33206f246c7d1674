/*
 * Draws a row of tiles, one for each appearance option, and keeps the chosen mode in step with the
 * stored setting. A click or key press on a tile calls choose(), which goes through setMode() to
 * move the tiles' selection springs and then emits chosen; after bindToAppearance() that signal
 * passes the id to Appearance. Changes coming from Settings enter at setMode() instead and emit no
 * chosen, so the two directions don't chase each other. Tiles and options share one index, which
 * setMode() and the accessible items depend on.
 */
#include "DSThemePreviewSelector.h"

#include "core/Settings.h"
#include "design/Appearance.h"
#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/DSAccessibleItems.h"
#include "design/DSFocusRing.h"
#include "design/DSHoverBreath.h"
#include "design/DSShadowCache.h"
#include "design/DSSpringValue.h"
#include "design/DSSurface.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr qreal kSpacing = 12;
constexpr qreal kPreviewHeight = 68;
constexpr qreal kRoom = 4;  // for the hover enlargement and the selection shadow
QFont titleFont(bool selected) { return DS::Font::system(11.5, selected ? QFont::DemiBold : QFont::Medium); }
QFont subtitleFont() { return DS::Font::system(9.5); }
}  // namespace

// One tile; the whole tile area takes the click.
class DSThemePreviewTile : public QWidget {
 public:
  DSThemePreviewTile(DSThemePreviewSelector* selector, DSThemePreviewSelector::Option option)
      : QWidget(selector),
        selector_(selector),
        option_(std::move(option)),
        breath_(new DSHoverBreath(this, 1.022)),
        selected_(new DSSpringValue(DSAnimation::spring(0.26, 0.8), [this] { update(); }, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Reached with Tab; the ring goes round the tile's visible area.
    setFocusPolicy(Qt::TabFocus);
    // The radius and margins repeat the 10 and kRoom used in paintEvent(); changed in one place
    // only, ring and tile come apart.
    DSFocusRing::setShape(this, 10, QMargins(int(kRoom), int(kRoom), int(kRoom), int(kRoom)));
  }

  void showSelected(bool selected, bool animated) { selected_->setTarget(selected ? 1 : 0, animated); }

  // Adds up the same steps paintEvent() goes down: preview, 8, title line, 1.5, subtitle line.
  // sizeHint() relies on it, so a gap changed there must change here too.
  static qreal contentHeight() {
    return kPreviewHeight + 8 + DS::Font::lineHeight(titleFont(true)) + 1.5 + DS::Font::lineHeight(subtitleFont());
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    // Repeats of a held key are left out, so one press chooses once; they go on to QWidget like
    // other keys.
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && !event->isAutoRepeat()) {
      selector_->choose(option_.id);
      return;
    }
    QWidget::keyPressEvent(event);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    // Qt sends the release to the tile that was pressed even when the pointer has left it, so the
    // rect test lets a user drag off to cancel the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) selector_->choose(option_.id);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF content = QRectF(rect()).adjusted(kRoom, kRoom, -kRoom, -kRoom);
    p.setTransform(breath_->transform(content));
    const bool dark = Appearance::shared().isDark();
    // The spring may run past 0 or 1 on its way; clamped, s is a fraction the fades, mixes and
    // border width below can use.
    const qreal s = std::clamp(selected_->value(), 0.0, 1.0);
    const QColor accent = DS::Color::accent.resolve(dark);

    const QRectF preview(content.left(), content.top(), content.width(), kPreviewHeight);
    if (s > 0.001) DSShadowCache::paint(p, preview, 10, 10, QPointF(0, 3), ColorMix::faded(accent, 0.24 * s));
    QPainterPath clip;
    clip.addRoundedRect(preview, 10, 10);
    // The rounded clip holds for the miniature alone: left in force, it would cut away the title
    // and subtitle, which lie below the preview.
    p.save();
    p.setClipPath(clip);
    if (option_.id == QLatin1String("system")) {
      // Light on the left, dark on the right, each a whole miniature: a preview 150 wide gives two
      // of 75, each with its own sidebar of 34.
      const qreal half = preview.width() / 2;
      DSThemePreviewSelector::paintMiniWindow(p, QRectF(preview.left(), preview.top(), half, preview.height()), false);
      DSThemePreviewSelector::paintMiniWindow(p, QRectF(preview.left() + half, preview.top(), half, preview.height()), true);
    } else {
      DSThemePreviewSelector::paintMiniWindow(p, preview, option_.id == QLatin1String("dark"));
    }
    p.restore();
    const qreal width = 0.75 + (2 - 0.75) * s;
    DSSurface::strokeInside(p, preview, 10, ColorMix::mix(DS::Color::hairline.resolve(dark), accent, s), width);

    // Taken from the target, not the moving value: the title changes weight at once while its
    // colour eases.
    const bool selected = selected_->target() > 0.5;
    const QFont title = titleFont(selected);
    const QFont subtitle = subtitleFont();
    const qreal titleTop = preview.bottom() + 8;
    p.setFont(title);
    p.setPen(ColorMix::mix(DS::System::label.resolve(dark), accent, s));
    p.drawText(QRectF(content.left(), titleTop, content.width(), DS::Font::lineHeight(title)), Qt::AlignCenter, option_.title);
    const qreal subtitleTop = titleTop + DS::Font::lineHeight(title) + 1.5;
    p.setFont(subtitle);
    p.setPen(DS::System::secondaryLabel.resolve(dark));
    p.drawText(QRectF(content.left(), subtitleTop, content.width(), DS::Font::lineHeight(subtitle)), Qt::AlignCenter,
               option_.subtitle);
  }

 private:
  DSThemePreviewSelector* selector_;
  DSThemePreviewSelector::Option option_;
  DSHoverBreath* breath_;
  DSSpringValue* selected_;
};

// The ids are compared in paintEvent() and handed to Appearance as the mode, so they can't be
// reworded like the titles.
const QList<DSThemePreviewSelector::Option>& DSThemePreviewSelector::options() {
  static const QList<Option> list = {
      {QStringLiteral("system"), QStringLiteral("跟随系统"), QStringLiteral("自动日夜切换")},
      {QStringLiteral("light"), QStringLiteral("温润画廊纸"), QStringLiteral("明亮审片模式")},
      {QStringLiteral("dark"), QStringLiteral("徕卡深炭暗房"), QStringLiteral("沉浸暗房调光")},
  };
  return list;
}

DSThemePreviewSelector::DSThemePreviewSelector(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  for (const Option& option : options()) tiles_.push_back(new DSThemePreviewTile(this, option));
  setAccessibleName(QStringLiteral("外观"));
  // Each tile a button named by its title and subtitle, the chosen one selected.
  DSAccessibleItems::install(this, QAccessible::Grouping, [this] {
    std::vector<DSAccessibleItems::Item> items;
    for (int i = 0; i < int(options().size()); ++i) {
      const Option& option = options()[i];
      items.push_back({.name = option.title + QStringLiteral("，") + option.subtitle,
                       .rect = tiles_[i]->geometry(),
                       .selected = option.id == mode(),
                       .press = [this, id = option.id] { choose(id); }});
    }
    return items;
  });
}

// A mode that matches no option is kept and leaves no tile selected. The springs get their targets
// before modeChanged goes out, which needs a real change.
void DSThemePreviewSelector::setMode(const QString& mode) {
  const bool changed = mode != mode_;
  mode_ = mode;
  for (int i = 0; i < tiles_.size(); ++i)
    static_cast<DSThemePreviewTile*>(tiles_[i])->showSelected(options()[i].id == mode_, isVisible());
  if (changed) emit modeChanged(mode_);
}

void DSThemePreviewSelector::choose(const QString& id) {
  // Set first, so that a listener to chosen already reads the new mode().
  setMode(id);
  emit chosen(id);
}

// To be called once: each further call would add both connections again. With no stored mode,
// "system" is shown.
void DSThemePreviewSelector::bindToAppearance() {
  setMode(Settings::shared().stringValue(Appearance::kModeKey, QStringLiteral("system")));
  connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
    if (key == Appearance::kModeKey) setMode(Settings::shared().stringValue(Appearance::kModeKey, QStringLiteral("system")));
  });
  connect(this, &DSThemePreviewSelector::chosen, this, [](const QString& id) { Appearance::shared().setMode(id); });
}

QSize DSThemePreviewSelector::sizeHint() const {
  return {int(3 * 150 + 2 * kSpacing), int(std::ceil(DSThemePreviewTile::contentHeight() + 2 * kRoom))};
}

void DSThemePreviewSelector::resizeEvent(QResizeEvent*) { layoutTiles(); }

void DSThemePreviewSelector::layoutTiles() {
  // Equal tiles 12 apart; each tile widget reaches kRoom beyond its visible area.
  const qreal visible = (width() - 2 * kSpacing) / 3;
  for (int i = 0; i < tiles_.size(); ++i) {
    // At a width of 474, visible is 150: the second tile starts at 162 - 4 = 158 and is 158 wide,
    // and the first starts at -4 so that its visible area begins at 0.
    const qreal x = i * (visible + kSpacing) - kRoom;
    tiles_[i]->setGeometry(QRectF(x, 0, visible + 2 * kRoom, height()).toRect());
  }
}

void DSThemePreviewSelector::paintMiniWindow(QPainter& p, const QRectF& r, bool dark) {
  const QColor content = dark ? QColor::fromRgbF(0.09f, 0.09f, 0.11f) : QColor::fromRgbF(0.965f, 0.96f, 0.95f);
  const QColor sidebar = dark ? QColor::fromRgbF(0.13f, 0.13f, 0.15f) : QColor::fromRgbF(0.92f, 0.915f, 0.905f);
  const QColor line = dark ? QColor::fromRgbF(1, 1, 1, 0.11f) : QColor::fromRgbF(0, 0, 0, 0.08f);
  // The accent as the window showing the selector resolves it.
  const QColor accent = DS::Color::accent.resolve(Appearance::shared().isDark());
  p.save();
  p.setPen(Qt::NoPen);
  const QRectF side(r.left(), r.top(), std::min<qreal>(34, r.width()), r.height());
  p.fillRect(side, sidebar);
  p.fillRect(QRectF(side.right(), r.top(), r.right() - side.right(), r.height()), content);

  // Sidebar: window buttons, an accent bar and two lines, from the top.
  qreal y = side.top() + 6;
  const QColor buttons[3] = {QColor(255, 59, 48), QColor(255, 204, 0), QColor(40, 205, 65)};
  for (int i = 0; i < 3; ++i) {
    p.setBrush(ColorMix::faded(buttons[i], 0.7));
    p.drawEllipse(QRectF(side.left() + 6 + i * 6.5, y, 4, 4));
  }
  // Each step is the height of the item just drawn plus a gap of 4, putting the items 6, 14, 22
  // and 29 below the top.
  y += 4 + 4;
  p.setBrush(ColorMix::faded(accent, 0.85));
  p.drawRoundedRect(QRectF(side.left() + 6, y, 20, 4), 2, 2);
  y += 4 + 4;
  p.setBrush(line);
  p.drawRoundedRect(QRectF(side.left() + 6, y, 16, 3), 2, 2);
  y += 3 + 4;
  p.drawRoundedRect(QRectF(side.left() + 6, y, 18, 3), 2, 2);

  // Content: two rows of two tiles, the top right one in the accent.
  const QRectF area = QRectF(side.right(), r.top(), r.right() - side.right(), r.height()).adjusted(6, 6, -6, -6);
  // In a 150 by 68 preview the area is 104 by 56 after the sidebar and margins, which gives tiles
  // of 50 by 26.
  const qreal rowH = (area.height() - 4) / 2;
  const qreal tileW = (area.width() - 4) / 2;
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 2; ++col) {
      p.setBrush(row == 0 && col == 1 ? ColorMix::faded(accent, 0.32) : line);
      p.drawRoundedRect(QRectF(area.left() + col * (tileW + 4), area.top() + row * (rowH + 4), tileW, rowH), 3, 3);
    }
  }
  p.restore();
}
