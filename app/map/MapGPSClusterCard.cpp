/*
 * Draws one photo group as a card: a header, and below it a section that springs open with a
 * toolbar, a thumbnail grid and a slot for a controls widget lent by the owner. Rectangles are
 * computed on demand from the width and the cluster, and painting, hit testing, tooltips and
 * accessibility share them. The opening spring drives height, opacity and scale together through
 * openingStep. Clicks leave as signals, and the owner answers with setOpen and setMarks; only the
 * grid's expansion is switched by the card itself before it signals.
 */
#include "MapGPSClusterCard.h"

#include "MapGPSThumbnail.h"
#include "design/Appearance.h"
#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/DSScaleFadeEffect.h"
#include "design/DSSpringValue.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QFileInfo>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kPadding = 12;
constexpr qreal kCover = 48;
constexpr qreal kHeaderSpacing = 11;
constexpr qreal kToolbarHeight = 20;
constexpr int kColumns = 4;
constexpr qreal kGap = 7;

// The text is measured in one place and drawn in another, so both must take their font from these
// functions. A size changed on one side alone would make text overrun the box computed for it.
QFont titleFont() { return DS::Font::system(13, QFont::DemiBold, DS::Font::Design::Rounded); }
QFont countFont() { return DS::Font::system(10.5, QFont::Medium); }
QFont badgeFont() { return DS::Font::system(9.5, QFont::DemiBold); }
QFont reasonFont() { return DS::Font::system(10.5); }
QFont locationFont() { return DS::Font::system(9.5, QFont::Medium); }
QFont rawFont() { return DS::Font::system(8.5, QFont::Bold, DS::Font::Design::Rounded); }
QFont toolbarFont() { return DS::Font::system(10, QFont::Medium); }
QFont selectAllFont() { return DS::Font::system(10, QFont::DemiBold); }
QFont filmFont() { return DS::Font::system(9.5, QFont::DemiBold); }

// `text` wrapped to `width` in at most `maxLines` lines, the last one elided when text remains.
QStringList wrappedLines(const QString& text, const QFont& font, qreal width, int maxLines) {
  QStringList lines;
  QTextLayout layout(text, font);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width must be set before the line's start and length are read, as it decides where the
    // text breaks.
    line.setLineWidth(width);
    // The last permitted line takes everything from its start to the end of the text, not just
    // what fits, so the elision mark appears when text is left over. simplified() turns line
    // breaks in that remainder into spaces. With maxLines 2, the second line is handled here.
    if (lines.size() == maxLines - 1) {
      lines << QFontMetricsF(font).elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
      break;
    }
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

// `text` in lines of at most `width`, broken between words or, for a word too long, anywhere.
QStringList brokenLines(const QString& text, const QFont& font, qreal width) {
  QStringList lines;
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // At least 1 wide, because the caller passes what is left of a narrow row, which can fall to
    // zero or below.
    line.setLineWidth(std::max(1.0, width));
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

// Returns 0 for an empty list, so a part without text takes no width.
qreal widestLine(const QStringList& lines, const QFont& font) {
  qreal widest = 0;
  for (const QString& line : lines) widest = std::max(widest, QFontMetricsF(font).horizontalAdvance(line));
  return widest;
}

}  // namespace

// location_ is computed from cluster_ and not from the parameter, whose contents are moved away.
// Members are initialised in the order of their declaration, so cluster_ has to be declared before
// location_.
MapGPSClusterCard::MapGPSClusterCard(MissingGPSCluster cluster, QWidget* parent)
    : QWidget(parent),
      cluster_(std::move(cluster)),
      location_(cluster_.sourceLocationSummary()),
      opening_(new DSSpringValue(DSAnimation::spring(0.38, 0.82), [this] { openingStep(); }, this)),
      marking_(new DSSpringValue(DSAnimation::spring(0.28, 0.75), [this] { update(); }, this, 1)),
      focusing_(new DSSpringValue(DSAnimation::spring(0.3, 0.78), [this] { update(); }, this, 1)) {
  setObjectName(QStringLiteral("map.gps.card"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_TranslucentBackground);
  // Before anything asks for the card's interface (a name set does), so the face is ours.
  DSAccessibleItems::install();
  setAccessibleName(headerName());
}

QString MapGPSClusterCard::headerName() const {
  return QStringLiteral("%1 · %2 张 · %3")
      .arg(cluster_.timeLabel.isEmpty() ? cluster_.date : cluster_.timeLabel)
      .arg(cluster_.photoCount)
      .arg(cluster_.confidenceTitle());
}

// Builds the list afresh from the current state, with the same rectangles and signals as the
// mouse. The keys are fixed words or built from the photo id, so an element keeps its key while
// its name, place or checked state changes.
std::vector<DSAccessibleItem> MapGPSClusterCard::accessibleItems() const {
  std::vector<DSAccessibleItem> items;
  // The press actions are stored in the items and may be called after the card is gone; the
  // QPointer then turns them into no-ops. The const_cast is needed because the actions emit
  // signals and change the expansion.
  const QPointer<MapGPSClusterCard> self(const_cast<MapGPSClusterCard*>(this));
  const auto press = [self](auto emitIt) {
    return [self, emitIt] {
      if (self) emitIt(*self);
    };
  };
  DSAccessibleItem header;
  header.key = QStringLiteral("header");
  header.name = headerName();
  header.description = location_ ? cluster_.reason + QStringLiteral("。") + location_->label : cluster_.reason;
  header.rect = QRect(0, 0, width(), int(headerHeight()));
  header.checkable = true;
  header.checked = open_;
  // Copied so that the action owns its id and does not reach into the cluster when it runs.
  const QString id = cluster_.id;
  header.press = press([id](MapGPSClusterCard& card) { emit card.toggled(id); });
  items.push_back(std::move(header));
  if (!open_) return items;
  const auto action = [&](const QString& key, const QString& name, const QRectF& rect, auto emitIt, const QString& help = {}) {
    // An empty rectangle means the control is not on show, such as the film button for a non-local
    // source, so it gets no item.
    if (rect.isEmpty()) return;
    DSAccessibleItem item;
    item.key = key;
    item.name = name;
    item.description = help;
    item.rect = rect.toAlignedRect();
    item.press = press(emitIt);
    items.push_back(std::move(item));
  };
  action(QStringLiteral("film"), QStringLiteral("导入胶片混排"), filmRect(),
         [](MapGPSClusterCard& card) { emit card.filmImportClicked(); },
         QStringLiteral("从其他文件夹多选胶片扫描照片混入本组，一起写 GPS 并修正拍摄时间"));
  action(QStringLiteral("expand"), expandText(), expandRect(),
         [](MapGPSClusterCard& card) {
           // The state changes before the signal, as in mousePressEvent, so a listener that asks
           // isExpanded() or visiblePaths() gets the new answer.
           card.setExpanded(!card.isExpanded());
           emit card.expandToggled();
         });
  action(QStringLiteral("selectAll"), whole_ ? QStringLiteral("已全选") : QStringLiteral("全选本组"), selectAllRect(),
         [](MapGPSClusterCard& card) { emit card.selectAllClicked(); }, toolbarText());
  // A shown photo gives two items, the tile and its check mark, because they send different
  // signals: one moves the focus, the other concerns whether the photo is written.
  for (int i = 0; i < shownPhotos(); ++i) {
    const MissingGPSPhotoItem& photo = cluster_.photos[size_t(i)];
    const QString path = photo.id();
    const QString name = photo.fileName.isEmpty() ? QFileInfo(path).fileName() : photo.fileName;
    const QString time = photo.isExternalFilm ? QStringLiteral("胶片 · ") + photo.shortTime() : photo.shortTime();
    DSAccessibleItem tile;
    tile.key = QStringLiteral("tile:") + path;
    tile.name = time.isEmpty() ? name : name + QStringLiteral(" · ") + time;
    tile.description = photo.hoverHelpText();
    tile.role = QAccessible::ListItem;
    tile.rect = tileRect(i).toAlignedRect();
    tile.selected = path == focused_;
    tile.press = press([path](MapGPSClusterCard& card) { emit card.photoClicked(path); });
    items.push_back(std::move(tile));
    DSAccessibleItem mark;
    mark.key = QStringLiteral("mark:") + path;
    mark.name = QStringLiteral("写入 ") + name;
    mark.role = QAccessible::CheckBox;
    mark.rect = markRect(i).toAlignedRect();
    mark.checkable = true;
    mark.checked = selected_.contains(path);
    mark.press = press([path](MapGPSClusterCard& card) { emit card.photoMarkClicked(path); });
    items.push_back(std::move(mark));
  }
  return items;
}

qreal MapGPSClusterCard::openProgress() const { return opening_->value(); }

// True only while the shutting animation runs; a card at rest, open or shut, gives false.
bool MapGPSClusterCard::isClosing() const { return !open_ && opening_->isAnimating(); }

// A hidden card jumps straight to its end state, and so does a visible one when reduced motion is
// on.
bool MapGPSClusterCard::animates() const { return isVisible() && !Appearance::shared().reduceMotion(); }

// The order matters: the picture of the controls is taken while they still show, then open_ flips,
// then placeControls hides or shows them. Flipping first would leave nothing visible to grab.
// Setting the present state again does nothing, so the animation is not restarted.
void MapGPSClusterCard::setOpen(bool open) {
  if (open_ == open) return;
  const bool animated = animates();
  if (open) {
    // The live controls take over again, so a picture left from an interrupted shutting must not
    // be drawn over them.
    closingControls_ = QPixmap();
  } else if (animated) {
    keepControlsPicture();
  }
  open_ = open;
  // An effect still in place from a running animation is kept; fadeControls updates it from the
  // spring and removes it at rest.
  if (open && animated && controls_ && !controls_->graphicsEffect()) {
    controls_->setGraphicsEffect(new DSScaleFadeEffect(controls_));
  }
  placeControls();
  // A reopening on the way shut turns the spring round from where it stands.
  opening_->setTarget(open ? 1 : 0, animated);
  // Run once directly so that the height, the fade and the clean-up of a jump without animation do
  // not wait for a step of the spring.
  openingStep();
}

// The opening spring's callback. While the card shuts, the expanded grid and the picture are kept,
// since dropping either would make the height jump in mid-animation; they go once the spring
// rests.
void MapGPSClusterCard::openingStep() {
  if (!open_ && !opening_->isAnimating()) {
    // Shut: the next opening starts with the short grid, and the picture has served.
    expanded_ = false;
    closingControls_ = QPixmap();
  }
  fadeControls();
  // The height follows the spring both ways.
  updateGeometry();
  update();
}

// Halfway, an opening section stands at 0.98 and a closing one at 0.985; both reach 1 when fully
// open. The clamp keeps the spring's overshoot out of the scale, though the card's height does
// follow it.
qreal MapGPSClusterCard::sectionScale() const {
  const qreal t = std::clamp(opening_->value(), 0.0, 1.0);
  return open_ ? 0.96 + 0.04 * t : 0.97 + 0.03 * t;
}

// Matches the live controls, which are a child widget and not part of paintSection, to the opacity
// and scale of the painted section. Without an effect there is nothing to do.
void MapGPSClusterCard::fadeControls() {
  if (!controls_) return;
  auto* fade = qobject_cast<DSScaleFadeEffect*>(controls_->graphicsEffect());
  if (!fade) return;
  // At rest the controls draw themselves again, without the effect's extra pass.
  if (opening_->value() >= 0.999 || !opening_->isAnimating()) {
    // Removing the effect also deletes it, so fade must not be used after this; hence the return.
    controls_->setGraphicsEffect(nullptr);
    return;
  }
  const qreal s = sectionScale();
  // The offset is the distance the controls' centre would travel if scaled about the middle of the
  // section's top edge. At scale 0.96, a centre 200 below the header and horizontally in the
  // middle moves by (0, -8).
  const QPointF centre = QRectF(controls_->geometry()).center();
  fade->setOpacity(std::clamp(opening_->value(), 0.0, 1.0));
  fade->setScale(s);
  // About the section's top edge, as the painted section scales.
  fade->setOffset(QPointF((s - 1) * (centre.x() - width() / 2.0), (s - 1) * (centre.y() - headerHeight())));
}

void MapGPSClusterCard::keepControlsPicture() {
  // Hidden or absent controls leave any earlier picture as it is, so a second call cannot replace
  // a good picture with an empty one.
  if (!controls_ || !controls_->isVisibleTo(this)) return;
  // Taken at full strength: the section fades and shrinks it with the rest.
  controls_->setGraphicsEffect(nullptr);
  closingControls_ = controls_->grab();
  // The geometry is kept along with the picture: paintEvent needs its position, and openHeight its
  // height once the controls have moved away.
  closingControlsAt_ = controls_->geometry();
}

// Sends no signal itself; the click and accessibility paths emit expandToggled after it. The
// controls must be placed again because the number of grid rows sets their top.
void MapGPSClusterCard::setExpanded(bool expanded) {
  if (expanded_ == expanded) return;
  expanded_ = expanded;
  updateGeometry();
  placeControls();
  update();
}

qreal MapGPSClusterCard::markProgress() const { return marking_->value(); }

qreal MapGPSClusterCard::focusProgress() const { return focusing_->value(); }

// Takes the whole selection state at once. The comparisons come before the members are
// overwritten, since they need the old values to work out what to animate.
void MapGPSClusterCard::setMarks(const QSet<QString>& selected, const QString& focused, int writeCount, bool whole) {
  const bool animated = isVisible() && open_;
  if (selected != selected_) {
    // The photos in just one of the two sets: going from {a, b} to {b, c} gives {a, c}, and b does
    // not pop again.
    changedMarks_ = (selected - selected_) + (selected_ - selected);
    // Set back to 0 without animation and then sent to 1, so the pop starts from its beginning
    // even if an earlier one is still running.
    marking_->setTarget(0, false);
    marking_->setTarget(1, animated);
  }
  if (focused != focused_) {
    // Remembered so that paintSection can fade the outline out on the old tile while it grows on
    // the new one.
    previousFocus_ = focused_;
    focusing_->setTarget(0, false);
    focusing_->setTarget(1, animated);
  }
  selected_ = selected;
  focused_ = focused;
  writeCount_ = writeCount;
  whole_ = whole;
  update();
}

void MapGPSClusterCard::setThumbnail(const QString& path, const QImage& image) {
  thumbs_.insert(path, image);
  update();
}

// The cover comes first, even for a shut card, because the header shows it. It can turn up a
// second time when the cover photo is also in the grid.
QStringList MapGPSClusterCard::visiblePaths() const {
  QStringList paths{cluster_.coverPath};
  if (open_) {
    for (int i = 0; i < shownPhotos(); ++i) paths << cluster_.photos[size_t(i)].filePath;
  }
  return paths;
}

// Loops over the grid use this as their bound and index photos without a further check, so it must
// not exceed the number of photos.
int MapGPSClusterCard::shownPhotos() const {
  return std::min<int>(static_cast<int>(cluster_.photos.size()), expanded_ ? kExpandedGridLimit : kClosedGridLimit);
}

qreal MapGPSClusterCard::headerHeight() const {
  // Line 1, two lines of reason at most, the location line: never shorter than the cover.
  const qreal textWidth = width() - 2 * kPadding - kCover - kHeaderSpacing;
  // Wraps with the same width as paintHeader, which uses right - x: for a card 300 wide both come
  // to 217. Different widths could count one line here and draw two.
  const int reasonLines =
      cluster_.reason.isEmpty() ? 0 : int(wrappedLines(cluster_.reason, reasonFont(), std::max(40.0, textWidth), 2).size());
  qreal text = DS::Font::lineHeight(titleFont()) + 3 + reasonLines * DS::Font::lineHeight(reasonFont());
  if (location_) text += 3 + DS::Font::lineHeight(locationFont());
  return 2 * kPadding + std::max(kCover, text);
}

qreal MapGPSClusterCard::toolbarTop() const { return headerHeight() + 12; }

// Follows the toolbar's real height, so the grid moves down when the count or expand text breaks
// into several lines.
qreal MapGPSClusterCard::gridTop() const { return toolbarTop() + toolbarLayout().height + 8; }

qreal MapGPSClusterCard::tileSide(qreal width) const {
  // Four tiles share what the padding and three gaps leave: a width of 300 gives (300 - 24 - 21) /
  // 4 = 63.75. The floor of 10 keeps the side positive on a very narrow card.
  return std::max(10.0, (width - 2 * kPadding - (kColumns - 1) * kGap) / kColumns);
}

QRectF MapGPSClusterCard::tileRect(int index) const {
  // An empty rectangle stands for "not shown". It contains no point, so callers can hit test it
  // without asking first whether the section is open.
  if (!sectionLaidOut() || index < 0 || index >= shownPhotos()) return {};
  const qreal side = tileSide(width());
  // Index 5 lands in column 1 of row 1, counted from 0.
  return QRectF(kPadding + (index % kColumns) * (side + kGap), gridTop() + (index / kColumns) * (side + kGap), side, side);
}

QRectF MapGPSClusterCard::markRect(int index) const {
  const QRectF tile = tileRect(index);
  if (tile.isEmpty()) return {};
  constexpr qreal kMark = 18;
  // An 18-wide square in the tile's top right corner, 4 in from both edges. It lies inside the
  // tile, so a hit test has to try it before the tile.
  return QRectF(tile.right() - 4 - kMark, tile.top() + 4, kMark, kMark);
}

QString MapGPSClusterCard::expandText() const {
  return expanded_ ? QStringLiteral("收起部分") : QStringLiteral("展开全部 %1 张").arg(cluster_.photos.size());
}

// The single source for the toolbar's geometry, used for painting, clicks, the grid's top and the
// card's height. It is worked out anew on each call, so it cannot lag behind a change of the
// selection or the width.
MapGPSClusterCard::ToolbarLayout MapGPSClusterCard::toolbarLayout() const {
  constexpr qreal kSpacing = 6;
  ToolbarLayout row;
  const QString selectAll = whole_ ? QStringLiteral("已全选") : QStringLiteral("全选本组");
  const qreal selectAllWidth = QFontMetricsF(selectAllFont()).horizontalAdvance(selectAll) + 4;
  const bool film = cluster_.source == MapGPSSource::local;
  // The symbol (9.5), a gap of 4, the text, and 7 of padding at either end. paintSection steps
  // through the same numbers when it draws the pill.
  const qreal filmWidth = film ? 9.5 + 4 + QFontMetricsF(filmFont()).horizontalAdvance(QStringLiteral("导入胶片混排")) + 14 : 0;
  const bool expand = canExpand();
  // Count, film, the flexible space, expand, select-all: what the count and expand may share.
  const int items = 3 + (film ? 1 : 0) + (expand ? 1 : 0);
  // What the two flexible texts may share once the fixed parts are taken off. With film and expand
  // present there are 5 items and so 4 gaps, 24 in all; the flexible space counts as an item
  // although it draws nothing.
  const qreal room = width() - 2 * kPadding - (items - 1) * kSpacing - filmWidth - selectAllWidth;
  const QFontMetricsF toolbar(toolbarFont());
  const qreal countNatural = toolbar.horizontalAdvance(toolbarText());
  const qreal expandNatural = expand ? toolbar.horizontalAdvance(expandText()) + 4 : 0;
  // The shorter one takes what it needs of an even share first; the other has the rest.
  qreal expandOffer = expandNatural;
  qreal countOffer = countNatural;
  // With room 100, a count of 80 and an expand of 30 give 70 and 30. If expand wanted 60, both
  // would get 50. When the texts fit together, neither is cut down.
  if (countNatural + expandNatural > room) {
    if (expandNatural <= countNatural) {
      expandOffer = std::min(expandNatural, room / 2);
      countOffer = room - expandOffer;
    } else {
      countOffer = std::min(countNatural, room / 2);
      expandOffer = room - countOffer;
    }
  }
  row.countLines = countNatural <= countOffer ? QStringList{toolbarText()} : brokenLines(toolbarText(), toolbarFont(), countOffer);
  const qreal line = DS::Font::lineHeight(toolbarFont());
  const qreal countHeight = row.countLines.size() * line;
  qreal expandWidth = 0, expandHeight = 0;
  if (expand) {
    // expandNatural includes 4 of padding that the text itself cannot use, so it is taken off
    // before breaking and added again to the final width.
    row.expandLines = expandNatural <= expandOffer ? QStringList{expandText()} : brokenLines(expandText(), toolbarFont(), expandOffer - 4);
    expandWidth = widestLine(row.expandLines, toolbarFont()) + 4;
    expandHeight = row.expandLines.size() * line;
  }
  // One line of text keeps the row at 20 or more; broken texts make it taller, and the grid with
  // it.
  row.height = std::max({kToolbarHeight, countHeight, expandHeight});
  // A row of centred items.
  const qreal top = toolbarTop();
  const qreal cy = top + row.height / 2;
  const auto centred = [cy](qreal x, qreal w, qreal h) { return QRectF(x, cy - h / 2, w, h); };
  // Uses the widest broken line and not the width offered, so the film pill sits right after the
  // visible text.
  row.count = centred(kPadding, widestLine(row.countLines, toolbarFont()), countHeight);
  // Select-all is placed against the right edge first, because expand is positioned from its left
  // side; film is positioned from the count's right side.
  row.selectAll = centred(width() - kPadding - selectAllWidth, selectAllWidth, kToolbarHeight);
  if (expand) row.expand = centred(row.selectAll.left() - kSpacing - expandWidth, expandWidth, std::max(kToolbarHeight, expandHeight));
  if (film) row.film = centred(row.count.right() + kSpacing, filmWidth, DS::Font::lineHeight(filmFont()) + 5);
  return row;
}

// This getter and the next three return an empty rectangle while the section is not laid out, so
// the controls of a shut card cannot be hit or listed.
QRectF MapGPSClusterCard::selectAllRect() const { return sectionLaidOut() ? toolbarLayout().selectAll : QRectF(); }

QRectF MapGPSClusterCard::expandRect() const { return sectionLaidOut() ? toolbarLayout().expand : QRectF(); }

QRectF MapGPSClusterCard::filmRect() const { return sectionLaidOut() ? toolbarLayout().film : QRectF(); }

QRectF MapGPSClusterCard::countRect() const { return sectionLaidOut() ? toolbarLayout().count : QRectF(); }

QString MapGPSClusterCard::toolbarText() const {
  return QStringLiteral("已选 %1/%2 张 · 空格大图").arg(writeCount_).arg(cluster_.photoCount);
}

int MapGPSClusterCard::gridBottom(int width) const {
  const qreal side = tileSide(width);
  // Rounds up to whole rows: 9 photos make (9 + 3) / 4 = 3. The gap below the last row is then
  // taken off, unless there is no row at all.
  const int rows = (shownPhotos() + kColumns - 1) / kColumns;
  return int(std::ceil(gridTop() + rows * (side + kGap) - (rows > 0 ? kGap : 0)));
}

int MapGPSClusterCard::heightForWidth(int width) const {
  const int header = int(std::ceil(headerHeight()));
  if (cluster_.photos.empty() || !sectionLaidOut()) return header;
  // Where the spring stands between the header and the opened card (a little past either end).
  return std::max(header, header + int(std::lround((openHeight(width) - header) * opening_->value())));
}

// The 12 above the controls must agree with placeControls. When the controls have gone to another
// card, the height of their picture stands in for them, so the shutting card does not shrink
// abruptly.
int MapGPSClusterCard::openHeight(int width) const {
  int height = gridBottom(width) + 12;
  if (controls_) {
    const int inner = width - 2 * int(kPadding);
    height += controls_->hasHeightForWidth() ? controls_->heightForWidth(inner) : controls_->sizeHint().height();
  } else if (!closingControls_.isNull()) {
    height += closingControlsAt_.height();
  }
  return height + 14;
}

// One controls widget can be handed from card to card. A card that gives it up removes its filter
// and effect but neither hides nor deletes the widget; the receiving card takes it over by making
// itself the parent.
void MapGPSClusterCard::setControls(QWidget* controls) {
  if (controls_ == controls) return;
  if (controls_) {
    // Taken for the card that opens next, or for none: this one shuts with their picture.
    if (!controls && open_ && animates()) keepControlsPicture();
    // Otherwise this card would go on reacting to the layout changes of a widget it no longer
    // holds.
    controls_->removeEventFilter(this);
    controls_->setGraphicsEffect(nullptr);
  }
  controls_ = controls;
  if (controls_) {
    // Qt hides a widget when its parent changes, so the setVisible call below is needed even for
    // controls that were showing before.
    controls_->setParent(this);
    controls_->installEventFilter(this);
    closingControls_ = QPixmap();
    controls_->setVisible(open_ && !cluster_.photos.empty());
    placeControls();
    // Controls that arrive while the card is still moving get the effect at once, and fadeControls
    // brings them to the section's present opacity and scale; otherwise they would stand at full
    // strength over a half-faded section.
    if (opening_->isAnimating()) {
      controls_->setGraphicsEffect(new DSScaleFadeEffect(controls_));
      fadeControls();
    }
  }
  updateGeometry();
}

// Uses the card's current width, so it has to run again after a resize, an expansion, an opening
// or a change in the controls' own size. Controls that support height-for-width are measured at
// the inner width, the others by their size hint.
void MapGPSClusterCard::placeControls() {
  if (!controls_) return;
  const int inner = width() - 2 * int(kPadding);
  const int height = controls_->hasHeightForWidth() ? controls_->heightForWidth(inner) : controls_->sizeHint().height();
  controls_->setGeometry(int(kPadding), gridBottom(width()) + 12, inner, height);
  controls_->setVisible(open_ && !cluster_.photos.empty());
}

void MapGPSClusterCard::resizeEvent(QResizeEvent*) { placeControls(); }

bool MapGPSClusterCard::eventFilter(QObject* watched, QEvent* event) {
  // The controls grew or shrank (results of a search, a film option): the card follows.
  if (watched == controls_ && event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    placeControls();
  }
  // The event is passed on and not swallowed, so the controls still lay out their own contents.
  return QWidget::eventFilter(watched, event);
}

// Gives -1 in the gaps between tiles and whenever the section is not laid out, as the tile
// rectangles are then empty.
int MapGPSClusterCard::tileAt(const QPointF& at) const {
  for (int i = 0; i < shownPhotos(); ++i) {
    if (tileRect(i).contains(at)) return i;
  }
  return -1;
}

bool MapGPSClusterCard::event(QEvent* event) {
  // The controls' size changed (the clues arrived, search results, an option): room for them.
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    placeControls();
    return true;
  }
  // Each tile names its file and folder; the rest of the card its reason.
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int tile = open_ ? tileAt(help->pos()) : -1;
    const QString text = tile >= 0 ? cluster_.photos[size_t(tile)].hoverHelpText()
                         : open_ && filmRect().contains(help->pos())
                             ? QStringLiteral("从其他文件夹多选胶片扫描照片混入本组，一起写 GPS 并修正拍摄时间")
                             : cluster_.reason;
    // An empty text hides the tip still on screen; otherwise the previous tile's tip would stay up
    // over an area that has none.
    if (text.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), text, this);
    }
    return true;
  }
  return QWidget::event(event);
}

void MapGPSClusterCard::paintHeader(QPainter& p) {
  const QColor accent = DS::Color::accent.current();
  const QColor secondary = DS::System::secondaryLabel.current();
  // A path without a stored thumbnail yields a null image here, which is passed on to the
  // thumbnail painter.
  MapGPSThumbnail::paint(p, QRectF(kPadding, kPadding, kCover, kCover), thumbs_.value(cluster_.coverPath), 12);
  const qreal x = kPadding + kCover + kHeaderSpacing;
  const qreal right = width() - kPadding;
  qreal y = kPadding;
  const qreal line1 = DS::Font::lineHeight(titleFont());
  const qreal cy = y + line1 / 2;

  // Line 1: time, count; at the right the confidence badge and the disclosure mark.
  const qreal chevron = 10;
  // Clamped because the spring can run a little past its ends, which would turn the mark beyond 90
  // degrees and take the colour mix out of range.
  const qreal progress = std::clamp(opening_->value(), 0.0, 1.0);
  p.save();
  // The origin moves to the mark's centre before the rotation, so the mark turns in place; save
  // and restore keep this from shifting what follows.
  p.translate(right - chevron / 2, cy);
  p.rotate(90 * progress);
  SymbolRegistry::paint(p, QRectF(-chevron / 2, -chevron / 2, chevron, chevron), QStringLiteral("chevron.right"),
                        ColorMix::mix(secondary, accent, progress));
  p.restore();
  const QColor confidence = cluster_.confidenceColor().current();
  const QString badge = cluster_.confidenceTitle();
  const qreal badgeWidth = QFontMetricsF(badgeFont()).horizontalAdvance(badge) + 14;
  const qreal badgeHeight = DS::Font::lineHeight(badgeFont()) + 4;
  const QRectF badgeRect(right - chevron - 6 - badgeWidth, cy - badgeHeight / 2, badgeWidth, badgeHeight);
  p.setPen(Qt::NoPen);
  p.setBrush(ColorMix::withAlpha(confidence, 0.12));
  p.drawRoundedRect(badgeRect, badgeHeight / 2, badgeHeight / 2);
  p.setFont(badgeFont());
  p.setPen(confidence);
  p.drawText(badgeRect, Qt::AlignCenter, badge);
  const QString label = cluster_.timeLabel.isEmpty() ? cluster_.date : cluster_.timeLabel;
  // The badge is laid out before the texts because its left edge limits them.
  const qreal room = badgeRect.left() - 2 - x;
  p.setFont(titleFont());
  p.setPen(DS::System::label.current());
  // The time gives way to the count, however many digits it has.
  const QString count = QStringLiteral("%1 张").arg(cluster_.photoCount);
  const qreal countWidth = QFontMetricsF(countFont()).horizontalAdvance(count);
  // With a room of 200 and a count 30 wide, the time gets 200 - 6 - 30 = 164 before it is elided.
  // The floor of 20 keeps a trace of it on a very narrow card.
  const QString shownLabel = QFontMetricsF(titleFont()).elidedText(label, Qt::ElideRight, std::max(20.0, room - 6 - countWidth));
  p.drawText(QPointF(x, DS::Font::baselineCentredOn(titleFont(), cy)), shownLabel);
  p.setFont(countFont());
  p.setPen(secondary);
  p.drawText(QPointF(x + QFontMetricsF(titleFont()).horizontalAdvance(shownLabel) + 6, DS::Font::baselineCentredOn(countFont(), cy)),
             count);
  y += line1 + 3;

  // Line 2: the reason, two lines at most.
  const qreal lineHeight = DS::Font::lineHeight(reasonFont());
  p.setFont(reasonFont());
  for (const QString& line : wrappedLines(cluster_.reason, reasonFont(), std::max(40.0, right - x), 2)) {
    p.drawText(QPointF(x, DS::Font::baselineCentredOn(reasonFont(), y + lineHeight / 2)), line);
    y += lineHeight;
  }

  // Line 3: where the files lie.
  if (location_) {
    y += 3;
    const qreal h = DS::Font::lineHeight(locationFont());
    const qreal mid = y + h / 2;
    const QColor ink = ColorMix::faded(secondary, 0.9);
    SymbolRegistry::paint(p, QRectF(x, mid - 4.5, 9, 9), location_->icon, ink);
    qreal tagWidth = 0;
    // 10 is the pill's own padding and 5 the gap before it. The label is shortened by both, and
    // the pill is then drawn at tagWidth - 5.
    if (location_->rawTag) tagWidth = QFontMetricsF(rawFont()).horizontalAdvance(*location_->rawTag) + 10 + 5;
    const qreal labelX = x + 9 + 5;
    // Elided in the middle, so the beginning and the end of the location stay readable.
    const QString shown =
        QFontMetricsF(locationFont()).elidedText(location_->label, Qt::ElideMiddle, std::max(20.0, right - labelX - tagWidth));
    p.setFont(locationFont());
    p.setPen(ink);
    p.drawText(QPointF(labelX, DS::Font::baselineCentredOn(locationFont(), mid)), shown);
    if (location_->rawTag) {
      const qreal tx = labelX + QFontMetricsF(locationFont()).horizontalAdvance(shown) + 5;
      const qreal th = DS::Font::lineHeight(rawFont()) + 2;
      const QRectF tag(tx, mid - th / 2, tagWidth - 5, th);
      p.setPen(Qt::NoPen);
      p.setBrush(DS::Color::accentSoft.current());
      p.drawRoundedRect(tag, th / 2, th / 2);
      p.setFont(rawFont());
      p.setPen(accent);
      p.drawText(tag, Qt::AlignCenter, *location_->rawTag);
    }
  }
}

// Draws in plain card coordinates; paintEvent has already set the opacity and the scale. Positions
// therefore match the hit rectangles once the card is fully open.
void MapGPSClusterCard::paintSection(QPainter& p) {
  const QColor accent = DS::Color::accent.current();
  const QColor secondary = DS::System::secondaryLabel.current();
  // The divider between the header and the opened section.
  p.setPen(QPen(DS::Color::hairline.current(), 0.75));
  p.drawLine(QPointF(kPadding, headerHeight()), QPointF(width() - kPadding, headerHeight()));

  // Toolbar: what a write takes, the film import, expand and select-all.
  const ToolbarLayout row = toolbarLayout();
  const qreal line = DS::Font::lineHeight(toolbarFont());
  const auto drawLines = [&](const QStringList& lines, const QRectF& box, Qt::Alignment align) {
    // Centres the block of lines in its box, so a single line and a broken text share the row's
    // middle.
    qreal y = box.center().y() - lines.size() * line / 2;
    for (const QString& text : lines) {
      p.drawText(QRectF(box.left(), y, box.width(), line), align | Qt::AlignVCenter, text);
      y += line;
    }
  };
  p.setFont(toolbarFont());
  p.setPen(secondary);
  drawLines(row.countLines, row.count, Qt::AlignLeft);
  if (const QRectF film = row.film; !film.isEmpty()) {
    const qreal cy = film.center().y();
    p.setPen(Qt::NoPen);
    p.setBrush(DS::Color::accentSoft.current());
    p.drawRoundedRect(film, film.height() / 2, film.height() / 2);
    SymbolRegistry::paint(p, QRectF(film.left() + 7, cy - 4.75, 9.5, 9.5), QStringLiteral("film.stack"), accent);
    p.setFont(filmFont());
    p.setPen(accent);
    p.drawText(QPointF(film.left() + 7 + 9.5 + 4, DS::Font::baselineCentredOn(filmFont(), cy)), QStringLiteral("导入胶片混排"));
  }
  if (!row.expand.isEmpty()) {
    p.setFont(toolbarFont());
    p.setPen(secondary);
    drawLines(row.expandLines, row.expand, Qt::AlignRight);
  }
  p.setFont(selectAllFont());
  p.setPen(accent);
  p.drawText(row.selectAll, Qt::AlignRight | Qt::AlignVCenter, whole_ ? QStringLiteral("已全选") : QStringLiteral("全选本组"));

  // The grid.
  const QFont filmCaption = DS::Font::system(8, QFont::Bold, DS::Font::Design::Rounded);
  const QFont timeCaption = DS::Font::system(8.5, QFont::DemiBold, DS::Font::Design::Monospaced);
  for (int i = 0; i < shownPhotos(); ++i) {
    const MissingGPSPhotoItem& photo = cluster_.photos[size_t(i)];
    const QRectF tile = tileRect(i);
    MapGPSThumbnail::paint(p, tile, thumbs_.value(photo.filePath), 10);
    // Caption: a film scan always says so; another photo shows its time when it has one.
    const QString time = photo.shortTime();
    const bool film = photo.isExternalFilm;
    if (film || !time.isEmpty()) {
      const QFont& font = film ? filmCaption : timeCaption;
      const QString text = film ? QStringLiteral("胶片 · ") + time : time;
      // The caption keeps 3.5 clear at both sides of the tile. Its natural width has 9 to spare
      // and the elision allows for 6, so a text that fits is not shortened.
      const qreal w = std::min(tile.width() - 7, QFontMetricsF(font).horizontalAdvance(text) + 9);
      const qreal h = DS::Font::lineHeight(font) + 3;
      const QRectF tag(tile.left() + 3.5, tile.bottom() - 3.5 - h, w, h);
      p.setPen(Qt::NoPen);
      p.setBrush(film ? ColorMix::withAlpha(accent, 0.92) : QColor(0, 0, 0, int(0.58 * 255)));
      p.drawRoundedRect(tag, 4, 4);
      p.setFont(font);
      p.setPen(Qt::white);
      p.drawText(tag, Qt::AlignCenter, QFontMetricsF(font).elidedText(text, Qt::ElideRight, w - 6));
    }
    const bool on = selected_.contains(photo.id());
    const bool focus = photo.id() == focused_;
    // The outline: 2.2 in accent on the focused tile, 1.2 in half accent on a marked one; a
    // focus that moved springs from the one look to the other.
    const auto outline = [on](bool focused) { return focused ? std::pair{2.2, 1.0} : on ? std::pair{1.2, 0.5} : std::pair{0.0, 0.0}; };
    auto [width, alpha] = outline(focus);
    const qreal f = std::clamp(focusing_->value(), 0.0, 1.0);
    // Only the tile that gains the focus and the one that loses it are blended; outline(!focus) is
    // the look each comes from. A marked tile gaining focus at f = 0.5 has width 1.7 and alpha
    // 0.75.
    if (f < 1 && (focus || photo.id() == previousFocus_)) {
      const auto [fromWidth, fromAlpha] = outline(!focus);
      width = fromWidth + (width - fromWidth) * f;
      alpha = fromAlpha + (alpha - fromAlpha) * f;
    }
    if (width > 0.05 && alpha > 0.01) DSSurface::strokeInside(p, tile, 10, ColorMix::withAlpha(accent, alpha), width);
    const QRectF mark = markRect(i);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(0.32 * 255)));
    p.drawEllipse(mark);
    // A mark that just changed pops in from smaller (the spring overshoots a little).
    const qreal s = changedMarks_.contains(photo.id()) ? 13.5 * (0.6 + 0.4 * std::max(0.0, marking_->value())) : 13.5;
    SymbolRegistry::paint(p, QRectF(mark.center().x() - s / 2, mark.center().y() - s / 2, s, s),
                          on ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                          on ? accent : QColor(255, 255, 255, int(0.88 * 255)));
  }
}

void MapGPSClusterCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // The scroll card: its fill, clipped content, a hairline; the chosen one outlined in accent.
  const DSSurface surface = DSSurface::scrollCard(20);
  surface.paintBackground(p, card);
  p.save();
  // The clip follows the rounded corners, so a section taller than the card in mid-animation is
  // cut off at its edge.
  p.setClipPath(surface.path(card));
  paintHeader(p);
  const qreal t = std::clamp(opening_->value(), 0.0, 1.0);
  // Near zero the section would be invisible, so the whole grid is skipped for a shut card.
  if (sectionLaidOut() && !cluster_.photos.empty() && t > 0.001) {
    // The section grows in from 96 % at its top edge with a fade, and leaves shrinking to 97 %.
    p.save();
    p.setOpacity(t);
    const qreal scale = sectionScale();
    // The three transforms together scale about the middle of the section's top edge, so the
    // divider keeps its height while the rest grows downwards. fadeControls computes its offset
    // for the same fixed point.
    p.translate(width() / 2.0, headerHeight());
    p.scale(scale, scale);
    p.translate(-width() / 2.0, -headerHeight());
    paintSection(p);
    // Drawn inside the section's transform, so the picture fades and shrinks with the grid around
    // it.
    if (!closingControls_.isNull()) p.drawPixmap(closingControlsAt_.topLeft(), closingControls_);
    p.restore();
  }
  // Ends the clip, so the overlay and the outline along the card's border are drawn without it.
  p.restore();
  surface.paintOverlay(p, card);
  const qreal outline = std::clamp(opening_->value(), 0.0, 1.0);
  // The outline fades out with the spring as it faded in.
  if (outline > 0.001) {
    DSSurface::strokeInside(p, card, 20, ColorMix::withAlpha(DS::Color::accent.current(), 0.68 * outline), 1.4);
  }
}

void MapGPSClusterCard::mousePressEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  // The header reacts over its full width, whether the card is open or not. open_ does not change
  // here; the owner decides and calls setOpen.
  if (at.y() < headerHeight()) {
    emit toggled(cluster_.id);
    return;
  }
  if (!open_) return;
  if (selectAllRect().contains(at)) {
    emit selectAllClicked();
    return;
  }
  if (filmRect().contains(at)) {
    emit filmImportClicked();
    return;
  }
  if (expandRect().contains(at)) {
    setExpanded(!expanded_);
    emit expandToggled();
    return;
  }
  for (int i = 0; i < shownPhotos(); ++i) {
    // Tested before the tile because the mark lies inside it. The target is 3 larger on each side,
    // 24 instead of 18, which still ends 1 short of the tile's top and right edges.
    if (markRect(i).adjusted(-3, -3, 3, 3).contains(at)) {
      emit photoMarkClicked(cluster_.photos[size_t(i)].id());
      return;
    }
    if (tileRect(i).contains(at)) {
      emit photoClicked(cluster_.photos[size_t(i)].id());
      return;
    }
  }
}

// Qt sends the first press of a double click to mousePressEvent, so photoClicked has already gone
// out when this signal follows. The mark is left out, so clicking it twice quickly does not count
// as a double click on the photo.
void MapGPSClusterCard::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!open_) return;
  if (const int tile = tileAt(event->position()); tile >= 0 && !markRect(tile).contains(event->position())) {
    emit photoDoubleClicked(cluster_.photos[size_t(tile)].id());
  }
}
