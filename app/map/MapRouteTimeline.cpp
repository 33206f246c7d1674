/*
 * Builds the day strip once and from then on follows its setters. They store what they are given,
 * and refresh() derives the texts, the play button's state and the choice between status line and
 * chips from those fields. Only the chips are made later, in setDays(). Clicks leave as signals
 * and change nothing here: the selection and the playing state move only when the owner answers
 * through the setters. A change of appearance also runs refresh(), since the label inks and the
 * status pixmap are set there in the colours of the moment.
 */
#include "MapRouteTimeline.h"

#include "MapDayChip.h"
#include "MapDrawnButton.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSInk.h"
#include "design/SymbolRegistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

MapRouteTimeline::MapRouteTimeline(QWidget* parent, ThumbnailLoader* loader) : QWidget(parent), loader_(loader) {
  setObjectName(QStringLiteral("map.timeline"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 10, 0, 10);
  column->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(18, 0, 18, 0);
  header->setSpacing(10);
  auto* title = new QLabel(QStringLiteral("AI 行程时间轴"));
  title->setFont(DS::Font::system(11.5, QFont::DemiBold));
  count_ = new QLabel;
  count_->setFont(DS::Font::system(10.5));
  world_ = new MapDrawnButton;
  world_->setObjectName(QStringLiteral("map.timeline.world"));
  world_->setText(QStringLiteral("世界全图"));
  world_->setAccessibleName(world_->text());
  const QFont worldFont = DS::Font::system(10.5, QFont::Medium);
  // The text width is rounded up so that the last glyph is not cut, plus 2 px on either side: 42.3
  // px of text give 47. The font is captured by value because this runs long after the constructor
  // has returned.
  world_->size = [this, worldFont] {
    return QSize(int(std::ceil(QFontMetricsF(worldFont).horizontalAdvance(world_->text()))) + 4, 22);
  };
  world_->draw = [this, worldFont](QPainter& p, const QRectF& r) {
    p.setFont(worldFont);
    p.setPen(DS::System::secondaryLabel.current());
    if (world_->isDown()) p.setOpacity(0.6);
    p.drawText(r, Qt::AlignCenter, world_->text());
  };
  // A bordered button at small size, tinted the system orange: "回览" / "停止" after its symbol.
  play_ = new MapDrawnButton;
  play_->setObjectName(QStringLiteral("map.timeline.play"));
  const QFont playFont = DS::Font::system(10.5, QFont::DemiBold);
  // Left margin 9, symbol 11, gap 4, text, right margin 9: a text 24 px wide makes a button of 58.
  // draw below starts the text at 24 = 9 + 11 + 4, so the two must change together.
  play_->size = [this, playFont] {
    return QSize(9 + 11 + 4 + int(std::ceil(QFontMetricsF(playFont).horizontalAdvance(play_->text()))) + 9, 22);
  };
  play_->draw = [this, playFont](QPainter& p, const QRectF& r) {
    p.setOpacity(play_->isEnabled() ? 1.0 : 0.42);
    const QColor orange = DS::System::orange.current();
    QPainterPath shape;
    shape.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    QColor fill = orange;
    fill.setAlphaF(play_->isDown() ? 0.26f : 0.15f);
    p.fillPath(shape, fill);
    // Symbol, text and colour are read at each paint, so a plain update() is enough after the
    // state changes.
    SymbolRegistry::paint(p, QRectF(9, r.center().y() - 5.5, 11, 11), playSymbol(), orange);
    p.setFont(playFont);
    p.setPen(orange);
    p.drawText(QRectF(24, r.top(), r.width() - 24 - 9, r.height()), Qt::AlignLeft | Qt::AlignVCenter, play_->text());
  };
  header->addWidget(title);
  header->addWidget(count_);
  header->addStretch(1);
  header->addWidget(world_);
  header->addWidget(play_);
  column->addLayout(header);
  statusRow_ = new QWidget;
  auto* statusLine = new QHBoxLayout(statusRow_);
  statusLine->setContentsMargins(18, 0, 18, 0);
  statusLine->setSpacing(8);
  statusIcon_ = new QLabel;
  statusIcon_->setObjectName(QStringLiteral("map.timeline.statusSymbol"));
  status_ = new QLabel;
  status_->setFont(DS::Font::system(11));
  statusLine->addWidget(statusIcon_);
  statusLine->addWidget(status_, 1);
  column->addWidget(statusRow_);
  strip_ = new QScrollArea;
  strip_->setFrameShape(QFrame::NoFrame);
  strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip_->setWidgetResizable(true);
  strip_->setFixedHeight(MapDayChip::kSize.height());
  strip_->viewport()->setAutoFillBackground(false);
  row_ = new QWidget;
  row_->setAutoFillBackground(false);
  rowLayout_ = new QHBoxLayout(row_);
  rowLayout_->setContentsMargins(18, 0, 18, 0);
  rowLayout_->setSpacing(9);
  // Takes up the spare width and keeps the chips to the left when they are fewer than the strip
  // can hold. setDays() relies on it being the last item of the row.
  rowLayout_->addStretch(1);
  strip_->setWidget(row_);
  column->addWidget(strip_);
  connect(world_, &QAbstractButton::clicked, this, &MapRouteTimeline::selectAll);
  connect(play_, &QAbstractButton::clicked, this, &MapRouteTimeline::play);
  connect(&Appearance::shared(), &Appearance::changed, this, &MapRouteTimeline::refresh);
  // Brings the empty strip into its first state: no days and not loading, so the status line shows
  // and play is off.
  refresh();
}

// Compares the ids in order, so the same days in another order also count as a change and get new
// chips. Updating chips in place keeps the widgets, and with them the scroll position, when only
// the contents of the days differ.
void MapRouteTimeline::setDays(const std::vector<MapDay>& days) {
  QStringList ids;
  ids.reserve(qsizetype(days.size()));
  for (const MapDay& day : days) ids << day.id;
  if (ids == ids_ && chips_.size() == days.size()) {
    // The same days: each chip takes its day again, whose counts, stops, scene and cover may differ.
    for (size_t i = 0; i < days.size(); ++i) chips_[i]->setDay(days[i]);
    refresh();
    return;
  }
  ids_ = ids;
  // Deletion waits for the event loop, because a chip's own click may have led here and the chip
  // must outlive its signal. The old chips leave chips_ at once, so no setter reaches them any
  // more.
  for (MapDayChip* chip : chips_) chip->deleteLater();
  chips_.clear();
  for (const MapDay& day : days) {
    auto* chip = new MapDayChip(day, row_, loader_);
    connect(chip, &MapDayChip::clicked, this, &MapRouteTimeline::selectDay);
    // The last index is the stretch, so each chip goes just before it and the days keep their
    // order: with the stretch alone count() is 1 and the chip lands at 0.
    rowLayout_->insertWidget(rowLayout_->count() - 1, chip);
    chips_.push_back(chip);
  }
  // Also gives the new chips the stored selection.
  refresh();
}

// No id clears every chip. The id is kept even when no chip has it yet, so the selection may be
// set before the days arrive. This must not call refresh(), which ends by calling it.
void MapRouteTimeline::setSelectedDayID(const std::optional<QString>& id) {
  selected_ = id;
  for (MapDayChip* chip : chips_) chip->setSelected(id && chip->dayID() == *id);
}

void MapRouteTimeline::setLoading(bool loading) {
  loading_ = loading;
  refresh();
}

void MapRouteTimeline::setPlaying(bool playing) {
  playing_ = playing;
  refresh();
}

void MapRouteTimeline::setPlaybackAvailable(bool available, const QString& reason) {
  playbackAvailable_ = available;
  playbackReason_ = reason;
  refresh();
}

// The names go to the chips that exist now and are not kept, so this has to be called again after
// setDays() has made new ones. A day without an entry gets an empty name.
void MapRouteTimeline::setPlaceNames(const QHash<QString, QString>& names) {
  for (MapDayChip* chip : chips_) chip->setPlaceName(names.value(chip->dayID()));
}

QString MapRouteTimeline::countText() const { return count_->text(); }
// isHidden() asks for the row's own flag, not whether it is on screen, so the answer holds before
// the window is shown too.
QString MapRouteTimeline::statusText() const { return statusRow_->isHidden() ? QString() : status_->text(); }
QString MapRouteTimeline::playText() const { return play_->text(); }
QString MapRouteTimeline::playSymbol() const { return playing_ ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"); }
bool MapRouteTimeline::playEnabled() const { return play_->isEnabled(); }
bool MapRouteTimeline::showsStatusSymbol() const {
  return !statusRow_->isHidden() && statusIcon_->pixmap().isNull() == false;
}

void MapRouteTimeline::paintEvent(QPaintEvent*) {
  // The bar material with the bar surface over it, as the page header paints it.
  QPainter p(this);
  p.fillRect(rect(), DS::System::ultraThinMaterial.current());
  p.fillRect(rect(), DS::Color::barSurface.current());
}

void MapRouteTimeline::refresh() {
  count_->setText(QLocale().toString(qlonglong(ids_.size())) + QStringLiteral(" 天 · 按拍摄日"));
  play_->setText(playing_ ? QStringLiteral("停止") : QStringLiteral("回览"));
  play_->setAccessibleName(play_->text());
  // Needs at least one day as well as an available playback, so the button can be off with no
  // tooltip when only the days are missing.
  play_->setEnabled(!ids_.isEmpty() && playbackAvailable_);
  play_->setToolTip(playbackAvailable_ ? QString() : playbackReason_);
  // "停止" and "回览" may differ in width, so the layout has to ask for the size again.
  play_->updateGeometry();
  play_->update();
  world_->update();
  DSInk::set(count_, DS::System::secondaryLabel);
  DSInk::set(status_, DS::System::secondaryLabel);
  const bool empty = ids_.isEmpty();
  // A symbol only while there are no days: the hourglass during loading, the crossed pin once
  // loading has ended with nothing. With days present the pixmap is cleared.
  statusSymbol_ = empty ? (loading_ ? QStringLiteral("hourglass") : QStringLiteral("mappin.slash")) : QString();
  statusIcon_->setPixmap(statusSymbol_.isEmpty() ? QPixmap()
                                                 : SymbolRegistry::pixmap(statusSymbol_, 12, DS::System::orange.current(),
                                                                          devicePixelRatioF()));
  status_->setText(loading_ ? QStringLiteral("正在读取拍摄路线…") : QStringLiteral("读取到 GPS 后，这里会按拍摄日显示路线。"));
  // Exactly one of the status line and the strip is shown. Loading while days are already present
  // therefore keeps the chips and shows no status.
  statusRow_->setVisible(empty);
  strip_->setVisible(!empty);
  // Assigns selected_ to itself, which changes nothing, and passes it on to every chip.
  setSelectedDayID(selected_);
}
