/*
 * Lays out and paints one burst group as a card and passes clicks on its buttons and tiles to the
 * owner's callbacks with the group's id. configure stores the group and the kept and focus state,
 * fills badges, buttons and pooled tiles, and ends in relayout, which places the child widgets and
 * works out the rectangles that paintEvent then draws text and grid into. refreshState is the
 * cheaper path when only kept, focus or Trash state changes. The static size functions use the
 * same numbers as relayout, so a row height asked for beforehand fits what is placed later.
 * Without a group, paintEvent draws just the empty card.
 */
#include "BurstGroupCellView.h"

#include "BurstCapsuleButtonView.h"
#include "BurstPhotoTileView.h"
#include "BurstPillBadgeView.h"

#include "design/Appearance.h"
#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/SymbolRegistry.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kPageH = DS::Layout::pageH;
constexpr qreal kMaxContent = DS::Layout::maxContentWidth;
// Equals the upper clamp of collapsedVisibleCount, so a collapsed strip fits in the first pool and
// only an expanded group makes it grow.
constexpr std::size_t kInitialPool = 6;

QColor rgba(float r, float g, float b, float a) { return QColor::fromRgbF(r, g, b, a); }
using ColorMix::withAlpha;
QFont countFont() { return DS::Font::system(13, QFont::DemiBold); }
QFont metaFont() { return DS::Font::system(10.5, QFont::Normal, DS::Font::Design::Monospaced); }
QFont keptFont() { return DS::Font::system(10.5, QFont::DemiBold); }
QFont hintFont() { return DS::Font::system(10.5); }
// Rounded up to a whole pixel, so a rectangle of this width is not narrower than the measured
// text.
qreal textWidth(const QFont& f, const QString& s) { return std::ceil(QFontMetricsF(f).horizontalAdvance(s)); }

// The width inside the card's 16 px side insets. It has to follow cardRect and relayout: if the
// insets change in one place only, the column counts no longer match the placed tiles.
qreal innerWidth(qreal tableWidth) {
  const qreal content = std::min(std::max(tableWidth - 2 * kPageH, 360.0), kMaxContent);
  return std::max(content - 32, 320.0);
}

}  // namespace

// Takes off the grid's 10 px padding on both sides and adds one gap, because n tiles have n - 1
// gaps. Each column then needs 162 px plus a 10 px gap: an inner width of 900 gives 890 / 172, so
// 5 columns. Narrow tables still get 2.
int BurstGroupCellView::expandedColumns(qreal tableWidth) {
  return std::max(int(std::floor((innerWidth(tableWidth) - 20 + 10) / 172)), 2);
}

// Each tile needs 172 px and a 10 px gap, with one gap added back for the last tile. A strip of
// 900 gives 910 / 182 = 5 tiles; the result stays between 2 and 6 whatever the width.
int BurstGroupCellView::collapsedVisibleCount(qreal stripWidth) {
  return std::clamp(int(std::floor((stripWidth + 10) / 182)), 2, 6);
}

int BurstGroupCellView::collapsedVisibleCountForTableWidth(qreal tableWidth) {
  return collapsedVisibleCount(innerWidth(tableWidth));
}

// Expanded, the grid starts at 52 and is 170 * rows + 10 high, then come a 12 px gap and 24 px
// buttons, which ends at 170 * rows + 98 and leaves 22 px below. With 12 frames in 5 columns there
// are 3 rows, so 630. An empty group counts as one row. The 640 minimum must match the one in
// relayout, or the two could disagree on the number of columns.
qreal BurstGroupCellView::rowHeight(int frameCount, bool expanded, qreal tableWidth) {
  if (!expanded) return 244;
  const int columns = expandedColumns(std::max(tableWidth, 640.0));
  const int rows = std::max((frameCount + columns - 1) / columns, 1);
  return 170.0 * rows + 120;
}

BurstGroupCellView::BurstGroupCellView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  cadencePill_ = new BurstPillBadgeView(DS::Font::system(10, QFont::DemiBold), 8, 20, this);
  simPill_ = new BurstPillBadgeView(DS::Font::system(10, QFont::DemiBold), 8, 20, this);
  backupPill_ = new BurstPillBadgeView(DS::Font::system(9.5, QFont::Medium), 8, 20, this);
  // The callbacks are passed by address because the owner assigns them after construction. Header
  // buttons are 26 high and the ones under the grid 24, the same heights relayout gives them.
  proButton_ = makeButton(QStringLiteral("rectangle.split.2x1"), 26, QStringLiteral("专业对比"), &onEnterPro);
  proButton_->setToolTip(QStringLiteral("进入固定参考图与多图淘汰专业选片模式"));
  proButton_->hide();
  expandButton_ = makeButton(QStringLiteral("square.grid.2x2"), 26, QStringLiteral("展开挑选"), &onToggleExpand);
  trashButton_ = makeButton(QStringLiteral("trash"), 26, QString(), &onRequestTrash);
  keepRecButton_ = makeButton(QString(), 24, QStringLiteral("仅保留推荐"), &onKeepRecommended);
  keepAllButton_ = makeButton(QString(), 24, QStringLiteral("全部保留"), &onKeepAll);
  clearKeepButton_ = makeButton(QString(), 24, QStringLiteral("清空保留"), &onClearKeep);
  collapseButton_ = makeButton(QStringLiteral("chevron.up"), 24, QStringLiteral("收起单行"), &onToggleExpand);
  // These belong to the expanded state; configure shows or hides them together.
  for (auto* b : {keepRecButton_, keepAllButton_, clearKeepButton_, collapseButton_}) b->hide();
  ensureTilePool(kInitialPool);
  applyColors();
}

// Keeps a pointer to the callback member and reads it at the click, so a callback set or replaced
// later is used. The pointer stays valid because it points into this cell, which also owns the
// button as its parent. A click without a group or without a callback does nothing.
BurstCapsuleButtonView* BurstGroupCellView::makeButton(const QString& symbol, qreal height, const QString& title,
                                                       GroupCallback* target) {
  auto* button = new BurstCapsuleButtonView(symbol, height, this);
  button->setTitle(title);
  button->onClick = [this, target] {
    if (group_ && *target) (*target)(group_->id);
  };
  return button;
}

// Only ever adds tiles, each hidden until configureVisibleTiles fills it. The handlers look up the
// cell's callbacks when they fire, so the tiles need no rewiring when the cell takes another group
// or the owner changes a callback.
void BurstGroupCellView::ensureTilePool(std::size_t size) {
  while (tiles_.size() < size) {
    auto* tile = new BurstPhotoTileView(this);
    tile->hide();
    tile->onClick = [this](const QString& id, const BurstFrameItem& f, const QRect& r) {
      if (onClickTile) onClickTile(id, f, r);
    };
    tile->onDoubleClick = [this](const QString& id, const BurstFrameItem& f) {
      if (onDoubleClickTile) onDoubleClickTile(id, f);
    };
    tile->onToggleKeep = [this](const QString& id, const BurstFrameItem& f) {
      if (onToggleTileKeep) onToggleTileKeep(id, f);
    };
    // The more badge takes the same route as the expand button.
    tile->onExpandMore = [this](const QString& id) {
      if (onToggleExpand) onToggleExpand(id);
    };
    tile->onReveal = [this](const QString& path) {
      if (onRevealTile) onRevealTile(path);
    };
    tiles_.push_back(tile);
  }
}

// Belongs to the cell and not to the group: configure and prepareForReuse leave it alone. The
// header is placed again because the button takes room from the meta text and badges.
void BurstGroupCellView::setProAvailable(bool available) {
  if (available == proAvailable_) return;
  proAvailable_ = available;
  proButton_->setVisible(available);
  relayout();
}

// The order matters. The state is stored first because the later steps read it, and visibility and
// titles are set before relayout, which skips hidden widgets and measures the rest by their
// content. Colours are applied again because the expand button's depend on expanded_.
void BurstGroupCellView::configure(const BurstSequenceGroup& group, const QSet<QString>& kept,
                                   const std::optional<QString>& focusedPath, bool expanded, bool canTrash) {
  group_ = group;
  kept_ = kept;
  focusedPath_ = focusedPath;
  expanded_ = expanded;
  canTrash_ = canTrash;
  const int n = int(group.frames.size());
  // A badge whose text is absent is hidden, and relayout gives it no room.
  for (auto [pill, text] : {std::pair{cadencePill_, group.cadenceText()}, std::pair{simPill_, group.visualBadgeText()},
                            std::pair{backupPill_, group.backupCopiesBadgeText()}}) {
    pill->setVisible(text.has_value());
    if (text) pill->setText(*text);
  }
  expandButton_->setVisible(n >= 5);
  expandButton_->setTitle(expanded ? QStringLiteral("收起单行") : QStringLiteral("展开挑选"));
  expandButton_->setSymbol(expanded ? QStringLiteral("rectangle.compress.vertical") : QStringLiteral("square.grid.2x2"));
  for (auto* b : {keepRecButton_, keepAllButton_, clearKeepButton_, collapseButton_}) b->setVisible(expanded);
  setAccessibleName(QStringLiteral("%1 张连拍").arg(n));
  refreshHeaderKeptState();
  configureVisibleTiles();
  applyColors();
  relayout();
}

// Leaves thumbnails and frames alone and sets just the two flags on the tiles in use. This relies
// on tile i showing frame i, as configureVisibleTiles arranges. An absent focused path equals no
// frame path, so no tile is focused then. The layout runs again because the kept text and the
// Trash title change width.
void BurstGroupCellView::refreshState(const QSet<QString>& kept, const std::optional<QString>& focusedPath,
                                      bool canTrash) {
  kept_ = kept;
  focusedPath_ = focusedPath;
  canTrash_ = canTrash;
  refreshHeaderKeptState();
  if (!group_) return;
  for (std::size_t i = 0; i < tiles_.size() && i < group_->frames.size(); ++i) {
    if (tiles_[i]->isHidden()) continue;
    const QString& path = group_->frames[i].filePath;
    tiles_[i]->setVisualState(kept_.contains(path), focusedPath_ == path);
  }
  relayout();
}

QString BurstGroupCellView::keptText() const { return QStringLiteral("保留 %1 张").arg(kept_.size()); }

// Counts the kept set by its size, so the set must hold only paths of this group. With 8 frames
// and 3 kept the button offers to clear the other 5; with none kept it names the whole group; with
// all kept it is hidden. Nothing is placed here, so a caller has to run relayout afterwards, as
// configure and refreshState do.
void BurstGroupCellView::refreshHeaderKeptState() {
  if (!group_) return;
  const int kept = int(kept_.size());
  const int rest = int(group_->frames.size()) - kept;
  trashButton_->setVisible(rest >= 1);
  if (rest > 0) {
    trashButton_->setTitle(kept > 0 ? QStringLiteral("清理其余 %1 张…").arg(rest) : QStringLiteral("清理整组…"));
    trashButton_->setButtonEnabled(canTrash_);
  }
  clearKeepButton_->setButtonEnabled(kept > 0);
  update();
}

// Decides which tiles are in use: all frames when expanded, otherwise as many as the strip holds.
// A resize only moves tiles and does not come through here, so lastCapacity_ lets the owner
// compare the count used with the one for a new width.
void BurstGroupCellView::configureVisibleTiles() {
  if (!group_) return;
  const qreal available = std::max(qreal(width()), 640.0) - 2 * kPageH;
  const qreal content = std::min(std::max(available, 360.0), kMaxContent);
  const int capacity = collapsedVisibleCount(std::max(content - 32, 320.0));
  lastCapacity_ = capacity;
  const int count = int(group_->frames.size());
  const int shown = expanded_ ? count : std::min(capacity, count);
  const int left = expanded_ ? 0 : count - shown;
  ensureTilePool(std::size_t(shown));
  for (int i = 0; i < int(tiles_.size()); ++i) {
    auto* tile = tiles_[std::size_t(i)];
    if (i < shown) {
      const auto& frame = group_->frames[std::size_t(i)];
      const QUrl url = thumbnailURLProvider ? thumbnailURLProvider(frame.filePath) : QUrl();
      // Only the last tile shown gets the number left out: 12 frames with room for 5 give it 7 and
      // the others 0. Expanded, the number is 0 for all.
      tile->configure(group_->id, frame, url, kept_.contains(frame.filePath), focusedPath_ == frame.filePath,
                      i == shown - 1 ? left : 0);
      tile->show();
    } else {
      tile->prepareForReuse();
      tile->hide();
    }
  }
  relayout();
}

// Dropping the group makes the buttons inert and stops the header from being painted. The other
// state stays until the next configure overwrites it.
void BurstGroupCellView::prepareForReuse() {
  group_.reset();
  for (auto* tile : tiles_) {
    tile->prepareForReuse();
    tile->hide();
  }
}

// Centres the card and rounds its left edge down to a whole pixel. All x positions in relayout
// count from this edge.
QRectF BurstGroupCellView::cardRect() const {
  const qreal cardWidth = std::min(kMaxContent, std::max(width() - 2 * kPageH, 360.0));
  return {std::floor((width() - cardWidth) / 2), 0, cardWidth, qreal(height())};
}

void BurstGroupCellView::resizeEvent(QResizeEvent*) { relayout(); }

// Works from both ends of the header: the buttons and kept count take their room from the right
// first, then the count, meta text and badges share what is left up to limit. Has to run after any
// change of a title, a visibility or the size.
void BurstGroupCellView::relayout() {
  const QRectF card = cardRect();
  const qreal ox = card.x();
  const qreal cardWidth = card.width();
  auto place = [&](QWidget* w, qreal x, qreal y, qreal width, qreal height) {
    w->setGeometry(QRect(int(std::round(ox + x)), int(std::round(y)), int(std::round(width)), int(std::round(height))));
  };
  // Header, right to left.
  qreal x = cardWidth - 16;
  // isHidden asks whether the button itself was hidden, so the result is also right before the
  // cell is on screen, when isVisible would be false for all children.
  if (!trashButton_->isHidden()) {
    x -= trashButton_->intrinsicWidth();
    place(trashButton_, x, 14, trashButton_->intrinsicWidth(), 26);
    x -= 8;
  }
  const qreal keptWidth = textWidth(keptFont(), keptText());
  x -= keptWidth;
  keptRect_ = QRectF(ox + x, 14, keptWidth, 26);
  x -= 10;
  if (!expandButton_->isHidden()) {
    x -= expandButton_->intrinsicWidth();
    place(expandButton_, x, 14, expandButton_->intrinsicWidth(), 26);
    x -= 7;
  }
  if (proAvailable_) {
    x -= proButton_->intrinsicWidth();
    place(proButton_, x, 14, proButton_->intrinsicWidth(), 26);
  }
  const qreal limit = x - 10;
  // Header, left to right.
  const QString count = group_ ? QStringLiteral("%1 张连拍").arg(group_->frames.size()) : QString();
  // 35 is the 16 px inset, the 13 px symbol and a 6 px gap; paintEvent draws the count at the same
  // offset.
  qreal lx = 35 + textWidth(countFont(), count) + 8;
  const QString meta = group_ ? group_->camera() + QStringLiteral(" · ") + group_->captureHeader() : QString();
  // The meta text gives way first: its width shrinks down to 0 and paintEvent elides the text to
  // fit.
  const qreal metaWidth = std::min(std::max(limit - lx - 8, 0.0), textWidth(metaFont(), meta));
  metaRect_ = QRectF(ox + lx, 14, metaWidth, 26);
  lx += metaWidth + 8;
  for (auto* pill : {cadencePill_, simPill_, backupPill_}) {
    // Hidden means that configure had no text for the badge. One without room gets an empty
    // rectangle instead of being hidden, so a later, wider layout still considers it.
    if (pill->isHidden()) continue;
    const QSize s = pill->intrinsicSize();
    if (lx + s.width() > limit) {
      pill->setGeometry(QRect());  // no room: not drawn, and the next one may still fit
      continue;
    }
    place(pill, lx, 14 + 3, s.width(), s.height());
    lx += s.width() + 6;
  }
  // Cleared before the early returns, so a collapsed or empty cell keeps no grid from an earlier
  // layout.
  gridRect_ = QRectF();
  hintRect_ = QRectF();
  if (!group_) return;
  const qreal inner = cardWidth - 32;
  const int count_ = int(group_->frames.size());
  if (!expanded_) {
    const int n = std::min(collapsedVisibleCount(inner), count_);
    // Five tiles in 900 px get (900 - 40) / 5 = 172 each. The 178 cap keeps a small group from
    // stretching: two tiles would otherwise be 445 wide. The inner maximums keep an empty group
    // from dividing by zero.
    const qreal tileWidth = std::min(std::floor((inner - std::max(n - 1, 0) * 10) / std::max(n, 1)), 178.0);
    const qreal tileHeight = height() - 52 - 16;
    for (int i = 0; i < int(tiles_.size()); ++i) {
      if (i < n) place(tiles_[std::size_t(i)], 16 + i * (tileWidth + 10), 52, tileWidth, tileHeight);
    }
    return;
  }
  const int columns = expandedColumns(std::max(qreal(width()), 640.0));
  const int rows = std::max((count_ + columns - 1) / columns, 1);
  gridRect_ = QRectF(ox + 16, 52, inner, rows * 160.0 + 20 + (rows - 1) * 10.0);
  // Shares out the width left after padding and gaps: 900 px and 5 columns give (900 - 20 - 40) /
  // 5 = 168.
  const qreal tileWidth = std::floor((inner - 20 - (columns - 1) * 10) / columns);
  for (int i = 0; i < std::min(int(tiles_.size()), count_); ++i) {
    // The offsets are the grid's corner at 16, 52 plus its 10 px padding. With 5 columns of 168,
    // tile 7 is in column 2 of row 1, at x = 26 + 2 * 178 = 382 and y = 62 + 170 = 232.
    place(tiles_[std::size_t(i)], 26 + (i % columns) * (tileWidth + 10), 62 + (i / columns) * 170.0, tileWidth, 160);
  }
  const qreal y = gridRect_.bottom() + 12;
  qreal bx = cardWidth - 16;
  // Placed from the right edge, so the list runs opposite to the order on screen. The hint gets
  // what remains on the left, down to a width of 0.
  for (auto* b : {collapseButton_, clearKeepButton_, keepAllButton_, keepRecButton_}) {
    bx -= b->intrinsicWidth();
    place(b, bx, y, b->intrinsicWidth(), 24);
    bx -= 7;
  }
  hintRect_ = QRectF(ox + 16, y, std::max(bx - 24, 0.0), 24);
  update();
}

// The buttons and badges hold colours already resolved for light or dark, so they must be given
// new ones when the palette or style changes.
void BurstGroupCellView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) applyColors();
  QWidget::changeEvent(event);
}

void BurstGroupCellView::applyColors() {
  const bool dark = Appearance::shared().isDark();
  const QColor accent = DS::Color::accent.resolve(dark);
  const QColor green = dark ? rgba(0.24f, 0.78f, 0.48f, 1) : rgba(0.15f, 0.58f, 0.35f, 1);
  const QColor label = withAlpha(DS::System::label.resolve(dark), 0.86 * DS::System::label.resolve(dark).alphaF());
  const QColor neutralFill = dark ? rgba(1, 1, 1, 0.055f) : rgba(0.12f, 0.10f, 0.08f, 0.042f);
  const QColor neutralBorder = dark ? rgba(1, 1, 1, 0.095f) : rgba(0.12f, 0.10f, 0.08f, 0.085f);
  for (auto* b : {proButton_, keepRecButton_, keepAllButton_, clearKeepButton_}) b->setColors(neutralFill, neutralBorder, label);
  const QColor activeFill = withAlpha(accent, dark ? 0.18 : 0.11);
  // The expand button looks active while the group is open, which is why configure has to call
  // this after setting expanded_.
  if (expanded_) {
    expandButton_->setColors(activeFill, withAlpha(accent, 0.32), accent);
  } else {
    expandButton_->setColors(neutralFill, neutralBorder, label);
  }
  collapseButton_->setColors(activeFill, withAlpha(accent, 0.32), accent);
  trashButton_->setColors(withAlpha(accent, dark ? 0.17 : 0.10), withAlpha(accent, 0.32), accent);
  cadencePill_->setColors(withAlpha(accent, 0.12), accent);
  simPill_->setColors(withAlpha(green, 0.12), green);
  backupPill_->setColors(dark ? rgba(1, 1, 1, 0.055f) : rgba(0.12f, 0.10f, 0.08f, 0.042f),
                         DS::System::secondaryLabel.resolve(dark));
  update();
}

void BurstGroupCellView::paintEvent(QPaintEvent*) {
  const bool dark = Appearance::shared().isDark();
  const QColor accent = DS::Color::accent.resolve(dark);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inwards on each side, so the outline is not cut off at the widget's edge.
  const QRectF card = cardRect().adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(card, 16, 16);
  p.fillPath(path, dark ? rgba(0.135f, 0.135f, 0.148f, 0.96f) : rgba(1, 1, 0.998f, 0.98f));
  p.setPen(QPen(expanded_ ? withAlpha(accent, 0.45) : (dark ? rgba(1, 1, 1, 0.095f) : rgba(0.12f, 0.10f, 0.08f, 0.085f)),
                expanded_ ? 1 : 0.75));
  p.drawPath(path);
  if (!group_) return;

  SymbolRegistry::paint(p, QRectF(card.x() + 16, 20, 13, 13), QStringLiteral("camera.aperture"), accent);
  p.setFont(countFont());
  p.setPen(DS::System::label.resolve(dark));
  const QString count = QStringLiteral("%1 张连拍").arg(group_->frames.size());
  p.drawText(QRectF(card.x() + 35, 14, textWidth(countFont(), count) + 2, 26), Qt::AlignLeft | Qt::AlignVCenter, count);
  p.setFont(metaFont());
  p.setPen(DS::System::secondaryLabel.resolve(dark));
  // Must be built like the string measured in relayout, since metaRect_ was sized for that one.
  const QString meta = group_->camera() + QStringLiteral(" · ") + group_->captureHeader();
  p.drawText(metaRect_, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(metaFont()).elidedText(meta, Qt::ElideRight, metaRect_.width()));
  p.setFont(keptFont());
  p.setPen(dark ? rgba(0.24f, 0.78f, 0.48f, 1) : rgba(0.15f, 0.58f, 0.35f, 1));
  p.drawText(keptRect_.adjusted(0, 0, 2, 0), Qt::AlignLeft | Qt::AlignVCenter, keptText());

  if (expanded_ && !gridRect_.isEmpty()) {
    QPainterPath grid;
    grid.addRoundedRect(gridRect_, 14, 14);
    p.fillPath(grid, dark ? rgba(0.082f, 0.082f, 0.09f, 0.65f) : rgba(0.968f, 0.965f, 0.956f, 0.65f));
    p.setPen(QPen(dark ? rgba(1, 1, 1, 0.095f) : rgba(0.12f, 0.10f, 0.08f, 0.085f), 0.65));
    p.drawPath(grid);
    p.setFont(hintFont());
    p.setPen(DS::System::secondaryLabel.resolve(dark));
    const QString hint = QStringLiteral("已展开全部 %1 张 · 单击动作面板 · 点右上角勾选 · 空格/双击预览").arg(group_->frames.size());
    p.drawText(hintRect_, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(hintFont()).elidedText(hint, Qt::ElideRight, hintRect_.width()));
  }
}
