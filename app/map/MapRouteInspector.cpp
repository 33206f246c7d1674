/*
 * Fills the map's side column with either one day's route or a list of cards for the days. The
 * owner passes a whole Inputs value to setInputs(), which compares a text signature and, when it
 * differs, shows one of two lasting containers and refreshes its changing sections. Clicks leave
 * through callbacks that may be unset; the panel does not change its own selection but waits for
 * new inputs. The read-back methods at the end find widgets by object name, so a name changed in
 * the building code must be changed there too.
 */
#include "MapRouteInspector.h"

#include "MapAIDayCuratorSection.h"
#include "MapAIOverviewCard.h"
#include "MapPhotoImage.h"
#include "MapRoutePhotoGrid.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSSurface.h"
#include "design/DSSurfaceFrame.h"
#include "design/SymbolRegistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString rgba(QColor c) {
  // The alpha goes out as a fraction with three decimals: red 255, green 149, blue 0 at 0.13
  // becomes "rgba(255,149,0,0.130)".
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

QColor alpha(QColor c, double a) {
  c.setAlphaF(float(a));
  return c;
}

// These helpers read the current colour at each call, so a section rebuilt after an appearance
// change picks up the new one.
QColor orange(double a = 1) { return alpha(DS::System::orange.current(), a); }
QColor secondary() { return DS::System::secondaryLabel.current(); }
QColor primary(double a = 1) { return alpha(DS::System::label.current(), a); }

// Outside text (place names, file names, tags) is never read as markup.
QLabel* label(const QString& text, const QFont& font, const QColor& color, const QString& name = {}) {
  auto* l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  // The colour is fixed into the style sheet here. A label made this way must be made again when
  // the appearance changes; themedLabel() serves the ones that stay.
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(color)));
  if (!name.isEmpty()) l->setObjectName(name);
  return l;
}

// A text made once and kept through appearance changes: in the palette's own text colours.
QLabel* themedLabel(const QString& text, const QFont& font, bool primaryText, const QString& name = {}) {
  auto* l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  l->setStyleSheet(primaryText ? QStringLiteral("color: palette(window-text); background: transparent;")
                               : QStringLiteral("color: palette(placeholder-text); background: transparent;"));
  if (!name.isEmpty()) l->setObjectName(name);
  return l;
}

QLabel* oneLine(QLabel* l) {
  l->setWordWrap(false);
  l->setMinimumWidth(0);
  // Ignored lets the layout give the label less than its text needs, so a long name is cut instead
  // of widening the column.
  l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return l;
}

// Empties a section for rebuilding. A button of it may be the one whose click got us here, so
// the widgets go at the next turn of the event loop.
void clear(QWidget* box) {
  // A copy of the list, because detaching a child below changes the box's own list during the
  // loop.
  const QObjectList children = box->children();
  for (QObject* child : children) {
    // The layout is a child object as well; it is left for the delete at the end.
    if (!child->isWidgetType()) continue;
    auto* widget = static_cast<QWidget*>(child);
    widget->hide();
    // Detached now although deleted later, so the read-back methods no longer find the outgoing
    // widgets beside the new ones.
    widget->setParent(nullptr);
    widget->deleteLater();
  }
  // A widget takes a new layout only when it has none, so this has to happen before the caller
  // creates the next one. With no layout yet, delete gets null and does nothing.
  delete box->layout();
}

QToolButton* iconButton(const QString& symbol, double side, const QColor& color, const QString& tip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  // Drawn at the parent's pixel ratio to stay sharp on dense screens, or at 1 without a parent.
  b->setIcon(QIcon(SymbolRegistry::pixmap(symbol, side, color, parent ? parent->devicePixelRatioF() : 1)));
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  return b;
}

QWidget* headingRow(const QString& title, const QString& count, QLabel** countLabel, const QString& name) {
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(themedLabel(title, DS::Font::system(11.5, QFont::DemiBold), true));
  h->addStretch(1);
  QLabel* c = themedLabel(count, DS::Font::system(10.5, QFont::Normal, DS::Font::Design::Monospaced), false, name);
  h->addWidget(c);
  // Handed out only on request: the photo count is rewritten in place later, while the stop count
  // is made again with its row and passes null.
  if (countLabel) *countLabel = c;
  return row;
}

// A day card: a click anywhere selects the day.
class DayCard : public DSSurfaceFrame {
 public:
  DayCard(std::function<void()> action) : DSSurfaceFrame(DSSurface::scrollCard(16)), action_(std::move(action)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A press that is dragged off the card and released outside does nothing. The action runs last
    // because it may rebuild the panel and detach this very card.
    if (rect().contains(event->position().toPoint()) && action_) action_();
  }

 private:
  std::function<void()> action_;
};

}  // namespace

// Either section may be null, in which case one is created here. Both end up in this widget's
// layouts and so become its children. The constructor builds the parts that last; the hosts
// dayTop_, dayStops_ and dayCards_ are emptied and refilled later.
MapRouteInspector::MapRouteInspector(MapAIOverviewCard* overview, MapAIDayCuratorSection* curator, QWidget* parent)
    : QWidget(parent), overview_(overview ? overview : new MapAIOverviewCard),
      curator_(curator ? curator : new MapAIDayCuratorSection) {
  setObjectName(QStringLiteral("map.routeInspector"));
  // The side panel's width is the column's: content that would want more is laid out narrower
  // (its texts wrap or are cut at their own edge) rather than pushing the column, and with it
  // the header's buttons, past the panel's edge.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(18);

  dayContent_ = new QWidget;
  auto* day = new QVBoxLayout(dayContent_);
  day->setContentsMargins(0, 0, 0, 0);
  day->setSpacing(14);
  dayTop_ = new QWidget;
  day->addWidget(dayTop_);
  day->addWidget(curator_);
  dayStops_ = new QWidget;
  day->addWidget(dayStops_);
  day->addWidget(headingRow(QStringLiteral("这一天的照片"), {}, &photosCount_, QStringLiteral("map.inspector.photoCount")));
  grid_ = new MapRoutePhotoGrid;
  // Reads onSelectPhoto at the moment of the click, so the owner may set or replace it after
  // construction.
  grid_->onSelectPhoto = [this](const MapPhotoPoint& photo) {
    if (onSelectPhoto) onSelectPhoto(photo);
  };
  day->addWidget(grid_);
  column->addWidget(dayContent_);

  allDaysContent_ = new QWidget;
  auto* all = new QVBoxLayout(allDaysContent_);
  all->setContentsMargins(0, 0, 0, 0);
  all->setSpacing(14);
  auto* heading = new QWidget;
  auto* headingColumn = new QVBoxLayout(heading);
  headingColumn->setContentsMargins(0, 0, 0, 0);
  headingColumn->setSpacing(4);
  headingColumn->addWidget(themedLabel(QStringLiteral("每日行程"), DS::Font::system(10.5, QFont::Medium), false));
  headingColumn->addWidget(
      themedLabel(QStringLiteral("按拍摄日整理"), DS::Font::system(20, QFont::DemiBold, DS::Font::Design::Rounded), true));
  QLabel* explain =
      themedLabel(QStringLiteral("选择任意一天，查看当天路线、停留点和全部实拍照片。"), DS::Font::system(11), false);
  explain->setWordWrap(true);
  headingColumn->addWidget(explain);
  all->addWidget(heading);
  emptyNotice_ = themedLabel(QStringLiteral("带定位的照片不足，暂未生成行程。"), DS::Font::system(11.5), false,
                            QStringLiteral("map.inspector.empty"));
  emptyNotice_->setContentsMargins(0, 6, 0, 0);
  all->addWidget(emptyNotice_);
  all->addWidget(overview_);
  dayCards_ = new QWidget;
  auto* cards = new QVBoxLayout(dayCards_);
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setSpacing(14);
  all->addWidget(dayCards_);
  column->addWidget(allDaysContent_);
  column->addStretch(1);
  // No inputs have arrived yet, so this shows the empty notice and hides the overview.
  rebuildAllDays();
  dayContent_->hide();
  // Its texts carry the appearance's colours in their style sheets: made again in the new ones.
  connect(&Appearance::shared(), &Appearance::changed, this, [this] {
    // Both signatures must go: with the first kept, setInputs() would return early, and with the
    // second kept, the day cards would stay in the old colours. The photo grid's signature is left
    // alone, so its photos are not set again.
    shownSignature_.clear();
    cardsSignature_.clear();
    // setInputs() takes its argument by value, so it works on a copy while it replaces inputs_.
    setInputs(inputs_);
  });
}

MapRouteInspector::~MapRouteInspector() = default;

// The first stop place that is not blank wins over the day's own name. Places of none, "  " and
// "Kyoto" with the name "Japan" give "Kyoto"; without the third, the result is "Japan".
std::optional<QString> MapRouteInspector::dayPlace(const std::vector<std::optional<QString>>& stopPlaces,
                                                   const std::optional<QString>& placeName) {
  for (const std::optional<QString>& place : stopPlaces) {
    if (!place) continue;
    QString trimmed = *place;
    while (!trimmed.isEmpty() && (trimmed.front() == QLatin1Char(' ') || trimmed.front() == QLatin1Char('\t'))) {
      trimmed.remove(0, 1);
    }
    if (!trimmed.isEmpty()) return place;  // untrimmed; only spaces and tabs count as blank
  }
  return placeName;
}

// Picks the waypoint with the greatest weight, where a second of dwell counts twice as much as one
// unit of count. 600 s with a count of 3 weighs 1203 and beats 500 s with a count of 200, which
// weighs 1200. The strict comparison keeps the earlier waypoint on a tie. The day's place is used
// only when there are no waypoints.
std::optional<QString> MapRouteInspector::headerPlace(const MapPathFacts& facts, const std::optional<QString>& dayPlace) {
  if (facts.waypoints.empty()) return dayPlace;
  const MapPathWaypoint* kept = &facts.waypoints.front();
  auto weight = [](const MapPathWaypoint& w) { return 2 * w.dwellSeconds + double(w.count); };
  for (const MapPathWaypoint& w : facts.waypoints) {
    if (weight(w) > weight(*kept)) kept = &w;
  }
  return kept->place;
}

double MapRouteInspector::gap(const MapDayStop& previous, const MapDayStop& stop) {
  // A missing date counts as the distant past.
  constexpr double distantPast = -62135596800.0;
  const double start = stop.startDate ? double(stop.startDate->toSecsSinceEpoch()) : distantPast;
  const double end = previous.endDate ? double(previous.endDate->toSecsSinceEpoch()) : distantPast;
  // A stop starting at 14:30 after one that ended at 14:00 gives 1800. Overlapping stops, or a
  // stop without a start date after a dated one, come out negative and become 0, as do two missing
  // dates.
  const double seconds = start - end;
  return std::isnan(seconds) || seconds < 0 ? 0 : seconds;
}

QString MapRouteInspector::daySummary(const MapDay& day) {
  // Twelve photos in three stops read "12 张 · 3 段 · " followed by the day's time range.
  return QString::number(day.photos.size()) + QStringLiteral(" 张 · ") + QString::number(day.stops.size()) +
         QStringLiteral(" 段 · ") + day.timeRangeLabel();
}

namespace {
// What the inspector shows of its inputs, to skip rebuilding for the same picture.
QString signatureOf(const MapRouteInspector::Inputs& in) {
  QString s;
  if (in.selectedDay) {
    const MapDay& day = *in.selectedDay;
    // A new snapshot may change the day's photos, stops and times at equal counts.
    s = in.daysRevision.toString() + day.id + QLatin1Char('#') + QString::number(day.photos.size()) + QLatin1Char('#') +
        QString::number(day.stops.size()) + QLatin1Char('|') + in.placeName.value_or(QStringLiteral("\x01"));
    // The \x01 mark keeps a missing place apart from an empty one, because stopRow() shows the
    // scene label for the first and an empty title for the second.
    for (const auto& place : in.tripStopPlaces) s += QLatin1Char('|') + place.value_or(QStringLiteral("\x01"));
    for (const QStringList& tags : in.tripStopTags) s += QLatin1Char('|') + tags.join(QLatin1Char(','));
    // The selected photo is part of the signature, otherwise a new selection on the same day would
    // never reach the grid.
    s += QLatin1Char('|') + (in.selectedPhoto ? in.selectedPhoto->filePath : QString());
  } else {
    s = in.daysRevision.toString() + QString::number(in.days.size());
    for (const MapDay& day : in.days) s += QLatin1Char('|') + day.id + in.dayPlaceNames.value(day.id);
  }
  return s;
}
}  // namespace

void MapRouteInspector::setInputs(Inputs inputs) {
  // Must be taken before the move on the next line empties the argument.
  const QString signature = signatureOf(inputs);
  // Stored even when nothing is rebuilt, because the cards look up their day in inputs_ when
  // clicked.
  inputs_ = std::move(inputs);
  if (signature == shownSignature_ && !shownSignature_.isEmpty()) return;
  shownSignature_ = signature;
  const bool day = inputs_.selectedDay.has_value();
  // Both containers stay alive and only the shown one is refreshed; the hidden one catches up when
  // it is next shown, since switching changes the signature.
  dayContent_->setVisible(day);
  allDaysContent_->setVisible(!day);
  if (day) {
    rebuildDay();
  } else {
    rebuildAllDays();
  }
}

// Needs inputs_.selectedDay to be set, which setInputs() checks before calling. The header,
// metrics and stops are made from scratch each time, while the curator section, the photo heading
// and the grid are kept.
void MapRouteInspector::rebuildDay() {
  const MapDay& day = *inputs_.selectedDay;
  const QLocale locale;
  // Settled first because both the path facts and the header build on it.
  const std::optional<QString> place = dayPlace(inputs_.tripStopPlaces, inputs_.placeName);
  const MapPathFacts facts = MapPathFacts::make(day, place, inputs_.tripStopPlaces, inputs_.tripStopTags);

  // Header and metrics.
  clear(dayTop_);
  auto* top = new QVBoxLayout(dayTop_);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(14);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(3);
  QFont kicker = DS::Font::tracked(DS::Font::system(9.5, QFont::DemiBold, DS::Font::Design::Monospaced), 1.2);
  titles->addWidget(label(QStringLiteral("AI 行程"), kicker, orange()));
  titles->addWidget(label(day.dateLabel(), DS::Font::system(22, QFont::DemiBold, DS::Font::Design::Rounded), primary(),
                          QStringLiteral("map.inspector.date")));
  const std::optional<QString> shownPlace = headerPlace(facts, place);
  // Without a place no label is made at all, and headerPlaceText() then returns an empty string.
  if (shownPlace && !shownPlace->isEmpty()) {
    titles->addWidget(oneLine(label(*shownPlace, DS::Font::system(11.5, QFont::Medium), orange(),
                                    QStringLiteral("map.inspector.place"))));
  }
  header->addLayout(titles, 1);
  header->addSpacing(8);
  auto* back = iconButton(QStringLiteral("chevron.left"), 10.5, secondary(), QStringLiteral("回到全部拍摄日"), dayTop_);
  back->setObjectName(QStringLiteral("map.inspector.back"));
  back->setText(QStringLiteral("全部天数"));
  back->setFont(DS::Font::system(10.5, QFont::Medium));
  back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  connect(back, &QToolButton::clicked, this, [this] {
    if (onSelectAll) onSelectAll();
  });
  auto* play = iconButton(QStringLiteral("play.fill"), 12, orange(), QStringLiteral("按当天拍摄顺序回览"), dayTop_);
  play->setObjectName(QStringLiteral("map.inspector.play"));
  // A side of 30 with a corner radius of 15 makes the button a circle.
  play->setFixedSize(30, 30);
  play->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 15px; }").arg(rgba(orange(0.13))));
  connect(play, &QToolButton::clicked, this, [this] {
    if (onPlay) onPlay();
  });
  header->addWidget(back, 0, Qt::AlignTop);
  header->addWidget(play, 0, Qt::AlignTop);
  top->addLayout(header);
  auto* metrics = new QHBoxLayout;
  metrics->setSpacing(12);
  // The order here is the order on screen and in metricTexts(). The distance arrives as finished
  // text, while the two counts are formatted for the user's locale.
  const std::pair<QString, QString> cells[] = {
      {locale.toString(qlonglong(facts.waypoints.size())), QStringLiteral("地点")},
      {locale.toString(qlonglong(day.stops.size())), QStringLiteral("停留")},
      {facts.distanceShort, QStringLiteral("移动")}};
  for (const auto& [value, name] : cells) {
    auto* cell = new QVBoxLayout;
    cell->setSpacing(2);
    cell->addWidget(label(value, DS::Font::system(15, QFont::DemiBold, DS::Font::Design::Monospaced), primary(),
                          QStringLiteral("map.inspector.metric")));
    cell->addWidget(label(name, DS::Font::system(9.5), secondary(), QStringLiteral("map.inspector.metricLabel")));
    metrics->addLayout(cell, 1);
  }
  top->addLayout(metrics);

  // Stops.
  clear(dayStops_);
  auto* stops = new QVBoxLayout(dayStops_);
  stops->setContentsMargins(0, 0, 0, 0);
  stops->setSpacing(14);
  stops->addWidget(headingRow(QStringLiteral("当天停留"), locale.toString(qlonglong(day.stops.size())) + QStringLiteral(" 段"),
                              nullptr, QStringLiteral("map.inspector.stopCount")));
  auto* card = new DSSurfaceFrame(DSSurface::scrollCard(20));
  card->setObjectName(QStringLiteral("map.inspector.stops"));
  auto* rows = new QVBoxLayout(card);
  rows->setContentsMargins(0, 4, 0, 4);
  rows->setSpacing(0);
  for (size_t i = 0; i < day.stops.size(); ++i) {
    if (i >= 1) {
      const double seconds = gap(day.stops[i - 1], day.stops[i]);
      // A pause shows from 1200 s, which is 20 minutes; 1199 s leaves no row.
      if (seconds >= 1200) rows->addWidget(gapRow(seconds));
    }
    // The place and tag lists may be shorter than the stop list. Stops past their end are shown
    // without a place or tags.
    const std::optional<QString> stopPlace = i < inputs_.tripStopPlaces.size() ? inputs_.tripStopPlaces[i] : std::nullopt;
    const QStringList tags = i < inputs_.tripStopTags.size() ? inputs_.tripStopTags[i] : QStringList();
    rows->addWidget(stopRow(day.stops[i], int(i), stopPlace, tags));
    // Lines stand between rows only, so four stops get three lines.
    if (i + 1 < day.stops.size()) {
      auto* line = new QWidget;
      line->setObjectName(QStringLiteral("map.inspector.hairline"));
      line->setFixedHeight(1);
      line->setAttribute(Qt::WA_StyledBackground);
      line->setStyleSheet(QStringLiteral("background: %1; margin-left: 30px;").arg(rgba(primary(0.07))));
      rows->addWidget(line);
    }
  }
  stops->addWidget(card);

  // Photos: rebuilt only for another day, restyled for another selection.
  photosCount_->setText(locale.toString(qlonglong(day.photos.size())) + QStringLiteral(" 张"));
  const QString signature = day.id + QLatin1Char('#') + QString::number(day.photos.size());
  if (signature != daySignature_) {
    daySignature_ = signature;
    grid_->setPhotos(day.photos);
  }
  // Passed on every rebuild, also as none, so that a cleared selection reaches the grid too.
  grid_->setSelectedPath(inputs_.selectedPhoto ? std::optional(inputs_.selectedPhoto->filePath) : std::nullopt);
}

QWidget* MapRouteInspector::gapRow(double seconds) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("map.inspector.gap"));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 5, 0, 5);
  h->setSpacing(6);
  h->addSpacing(28);
  auto* arrow = new QLabel;
  // Uses the panel's own pixel ratio, since the new label has no parent or screen of its own yet.
  arrow->setPixmap(SymbolRegistry::pixmap(QStringLiteral("arrow.down"), 8.5, orange(0.7), devicePixelRatioF()));
  h->addWidget(arrow);
  h->addWidget(label(QStringLiteral("隔了 ") + MapPathFacts::durationText(seconds),
                     DS::Font::system(9.5, QFont::Medium, DS::Font::Design::Monospaced), secondary(),
                     QStringLiteral("map.inspector.gapText")));
  h->addStretch(1);
  return row;
}

// Builds one stop from its zero-based index, shown counting from 1. With a place, the place is the
// title and the scene label gets a last line of its own; without one, the scene label becomes the
// title and that last line is left out, so the scene appears once either way.
QWidget* MapRouteInspector::stopRow(const MapDayStop& stop, int index, const std::optional<QString>& place,
                                    const QStringList& tags) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("map.inspector.stop"));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(9, 8, 9, 8);
  h->setSpacing(10);
  QLabel* number = label(QString::number(index + 1), DS::Font::system(9.5, QFont::DemiBold, DS::Font::Design::Monospaced),
                         secondary());
  number->setFixedSize(22, 22);
  number->setAlignment(Qt::AlignCenter);
  // setStyleSheet() replaces the whole text, so the label's own sheet is kept in front to preserve
  // its colour. The later background overrides the transparent one, and a radius of 11 on a side
  // of 22 gives a circle.
  number->setStyleSheet(number->styleSheet() +
                        QStringLiteral("background: %1; border-radius: 11px;").arg(rgba(primary(0.055))));
  h->addWidget(number, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  auto* line = new QHBoxLayout;
  line->setSpacing(5);
  line->addWidget(label(stop.timeRangeLabel(), DS::Font::system(10.5, QFont::Medium, DS::Font::Design::Monospaced), primary()));
  line->addWidget(label(QStringLiteral("·"), DS::Font::system(10.5), secondary()));
  line->addWidget(label(QString::number(stop.count()) + QStringLiteral(" 张"), DS::Font::system(10.5), secondary()));
  line->addStretch(1);
  texts->addLayout(line);
  texts->addWidget(oneLine(label(place ? *place : stop.sceneLabel, DS::Font::system(10.5, QFont::Medium), primary(0.64),
                                 QStringLiteral("map.inspector.stopTitle"))));
  // Five tags show the first three. Without tags there is no label, which stopRowTagLines()
  // reports as an empty string.
  if (!tags.isEmpty()) {
    texts->addWidget(oneLine(label(tags.mid(0, 3).join(QStringLiteral(" · ")), DS::Font::system(9, QFont::Medium), orange(0.78),
                                   QStringLiteral("map.inspector.stopTags"))));
  }
  if (place) texts->addWidget(oneLine(label(stop.sceneLabel, DS::Font::system(9.5), secondary())));
  h->addLayout(texts, 1);
  return row;
}

void MapRouteInspector::rebuildAllDays() {
  const bool empty = inputs_.days.empty();
  // Set ahead of the early return below, so both follow the day list even when the cards are kept.
  emptyNotice_->setVisible(empty);
  overview_->setVisible(!empty);
  QString signature = inputs_.daysRevision.toString() + QString::number(inputs_.days.size());
  for (const MapDay& day : inputs_.days) signature += QLatin1Char('|') + day.id + inputs_.dayPlaceNames.value(day.id);
  // The cards have a signature of their own because returning from a single day changes the
  // panel's signature but not the cards, which can then stay as they are.
  if (signature == cardsSignature_) return;
  cardsSignature_ = signature;
  clear(dayCards_);
  auto* cards = new QVBoxLayout(dayCards_);
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setSpacing(14);
  for (const MapDay& day : inputs_.days) cards->addWidget(dayCard(day));
}

QWidget* MapRouteInspector::dayCard(const MapDay& day) {
  const QString id = day.id;
  // Holds the id and not the day, because inputs_ may be replaced while the card stays. The day is
  // looked up at the click, and an id that is no longer listed does nothing.
  auto* card = new DayCard([this, id] {
    for (const MapDay& d : inputs_.days) {
      if (d.id == id && onSelectDay) {
        onSelectDay(d);
        // Leaves at once: the callback may lead to setInputs(), which replaces the list this loop
        // is walking.
        return;
      }
    }
  });
  card->setObjectName(QStringLiteral("map.inspector.dayCard"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(11, 11, 11, 11);
  column->setSpacing(8);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  if (day.cover) {
    auto* image = new MapPhotoImage(day.cover->filePath, 180, MapPhotoImage::ContentMode::fill);
    image->setFixedSize(72, 54);
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(image);
  }
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* first = new QHBoxLayout;
  first->setSpacing(5);
  first->addWidget(label(day.dateLabel(), DS::Font::system(12, QFont::DemiBold), primary(), QStringLiteral("map.inspector.dayDate")));
  // The place label takes the width left beside the date and is cut there. Without a place an
  // empty stretch keeps the date at the left.
  if (inputs_.dayPlaceNames.contains(day.id)) {
    first->addWidget(oneLine(label(inputs_.dayPlaceNames.value(day.id), DS::Font::system(10, QFont::Medium), orange(),
                                   QStringLiteral("map.inspector.dayPlace"))),
                     1);
  } else {
    first->addStretch(1);
  }
  texts->addLayout(first);
  texts->addWidget(oneLine(label(daySummary(day), DS::Font::system(10), secondary(), QStringLiteral("map.inspector.daySummary"))));
  row->addLayout(texts, 1);
  auto* chevron = new QLabel;
  chevron->setPixmap(SymbolRegistry::pixmap(QStringLiteral("chevron.right"), 9, DS::System::tertiaryLabel.current(),
                                            devicePixelRatioF()));
  row->addWidget(chevron);
  column->addLayout(row);
  QLabel* summary = label(day.aiSummary, DS::Font::system(10.5), secondary(), QStringLiteral("map.inspector.dayAISummary"));
  // Wrapping alone would let a long summary stretch the card, so its height is limited next: a
  // line spacing of 14.2 allows ceil(28.4) + 1 = 30 pixels.
  summary->setWordWrap(true);
  // At most two lines.
  summary->setMaximumHeight(int(std::ceil(2 * QFontMetricsF(summary->font()).lineSpacing())) + 1);
  column->addWidget(summary);
  // Has to come after the last child is added. Clicks on the image or a text then pass through to
  // the card, whose release handler selects the day.
  for (QWidget* child : card->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  return card;
}

// isHidden() reports the container's own flag, so the answer is right even before the window is on
// screen, when isVisible() would still be false.
bool MapRouteInspector::showsDay() const { return !dayContent_->isHidden(); }

QString MapRouteInspector::headerPlaceText() const {
  auto* place = dayTop_->findChild<QLabel*>(QStringLiteral("map.inspector.place"));
  return place ? place->text() : QString();
}

QStringList MapRouteInspector::metricTexts() const {
  QStringList texts;
  const auto values = dayTop_->findChildren<QLabel*>(QStringLiteral("map.inspector.metric"));
  const auto names = dayTop_->findChildren<QLabel*>(QStringLiteral("map.inspector.metricLabel"));
  // Pairs the two lists by position into value, name, value, name, such as "3", "地点", "5", "停留".
  for (qsizetype i = 0; i < values.size() && i < names.size(); ++i) texts << values[i]->text() << names[i]->text();
  return texts;
}

QStringList MapRouteInspector::stopRowTitles() const {
  QStringList titles;
  for (QLabel* l : dayStops_->findChildren<QLabel*>(QStringLiteral("map.inspector.stopTitle"))) titles << l->text();
  return titles;
}

QStringList MapRouteInspector::stopRowTagLines() const {
  QStringList lines;
  // Walks the rows and not the tag labels, so the result has one entry per stop and its index
  // matches the stop's.
  for (QWidget* row : dayStops_->findChildren<QWidget*>(QStringLiteral("map.inspector.stop"))) {
    auto* tags = row->findChild<QLabel*>(QStringLiteral("map.inspector.stopTags"));
    lines << (tags ? tags->text() : QString());
  }
  return lines;
}

QStringList MapRouteInspector::gapTexts() const {
  QStringList texts;
  // Holds only the pauses long enough for a row, so the list says nothing about which stops they
  // lie between.
  for (QLabel* l : dayStops_->findChildren<QLabel*>(QStringLiteral("map.inspector.gapText"))) texts << l->text();
  return texts;
}

int MapRouteInspector::hairlineCount() const {
  return int(dayStops_->findChildren<QWidget*>(QStringLiteral("map.inspector.hairline")).size());
}

QString MapRouteInspector::stopsCountText() const {
  auto* l = dayStops_->findChild<QLabel*>(QStringLiteral("map.inspector.stopCount"));
  return l ? l->text() : QString();
}

// Empty until a day has been shown, because the heading is created without a count; afterwards it
// keeps the last day's text while the cards are on view.
QString MapRouteInspector::photosCountText() const { return photosCount_->text(); }

QStringList MapRouteInspector::dayCardTitles() const {
  QStringList titles;
  for (QWidget* card : dayCards_->findChildren<QWidget*>(QStringLiteral("map.inspector.dayCard"))) {
    // dayCard() gives each card a date label, so this lookup is used directly, while the place
    // label is optional and tested.
    QString title = card->findChild<QLabel*>(QStringLiteral("map.inspector.dayDate"))->text();
    if (auto* place = card->findChild<QLabel*>(QStringLiteral("map.inspector.dayPlace"))) title += QLatin1Char(' ') + place->text();
    titles << title;
  }
  return titles;
}

QStringList MapRouteInspector::dayCardSummaries() const {
  QStringList texts;
  for (QLabel* l : dayCards_->findChildren<QLabel*>(QStringLiteral("map.inspector.daySummary"))) texts << l->text();
  return texts;
}

// Both flags are needed, because hiding the container leaves the notice's own flag unchanged.
bool MapRouteInspector::showsEmptyNotice() const { return !allDaysContent_->isHidden() && !emptyNotice_->isHidden(); }
bool MapRouteInspector::overviewShown() const { return !allDaysContent_->isHidden() && !overview_->isHidden(); }
