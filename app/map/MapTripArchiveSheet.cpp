/*
 * Shows the archive as a modal sheet and fills in covers and places while it is open. The
 * constructor builds the frame from the data passed in, and the first show starts one coroutine
 * that fetches the covers and then looks up places one after another. Each result goes into a
 * member, and rebuildRows then makes the rows anew from those members, so a row is never updated
 * in place. An appearance change rebuilds the whole body the same way without loading again. A
 * row's button leads through openOnMap, which closes the sheet before calling back.
 */
#include "MapTripArchiveSheet.h"

#include "ArchivePhotoStackPreview.h"
#include "MapDrawnButton.h"
#include "MapPlaceClient.h"
#include "MapTripArchiveRules.h"

#include "core/ServiceHttp.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/NativePageHeader.h"
#include "design/SymbolRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QFontMetricsF>
#include <QFrame>
#include <QPainter>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

// Bounds the position in the trip list, not the number of requests: trips that already have a
// place use up positions too.
constexpr int kPlaceLookups = 40;

using Design = DS::Font::Design;

// Writes a colour for a style sheet with alpha to three decimals, so black at 0.16 becomes
// "rgba(0,0,0,0.160)".
QString css(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

// Scales the label colour's own alpha instead of replacing it: a label at 0.8 with 0.5 gives 0.4.
QColor primary(double alpha) {
  QColor c = DS::System::label.current();
  c.setAlphaF(float(c.alphaF() * alpha));
  return c;
}

QLabel* plain(const QString& text, const QFont& font, const QColor& color, const QString& name = {}) {
  auto* l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);  // titles and places come from outside
  l->setFont(font);
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
  if (!name.isEmpty()) l->setObjectName(name);
  return l;
}

// A capsule holding an optional symbol and one line of text, cut with "…" when the row is short
// of room (the whole text is then its tooltip).
class ArchiveBadge : public QWidget {
 public:
  // tripRow fills this with designated initializers, which must follow the order of declaration,
  // so moving a field here breaks those calls.
  struct Look {
    QString symbol;  // empty: none
    qreal symbolSide = 0;
    QFont font;
    QColor ink;
    QColor fill;
    qreal padX = 7;
    qreal padY = 2;
  };
  ArchiveBadge(QString text, Look look) : text_(std::move(text)), look_(std::move(look)) {
    // Maximum lets the layout squeeze the badge down to minimumSizeHint but not stretch it past
    // sizeHint. The accessible name stays the whole text even when the painted one is cut.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(text_);
  }
  const QString& text() const { return text_; }
  QString shownText() const {
    // Must subtract the same padding and symbol room that sizeHint adds, or text would be cut at
    // the preferred width. A negative rest is raised to 0.
    const qreal room = width() - 2 * look_.padX - symbolRoom();
    return QFontMetricsF(look_.font).elidedText(text_, Qt::ElideRight, std::max<qreal>(room, 0));
  }
  QSize sizeHint() const override {
    // Rounded up so that a fraction of a pixel does not cause an ellipsis: text 40.3 wide with
    // padding 7 and no symbol asks for 55, which leaves 41 for the text.
    const qreal w = QFontMetricsF(look_.font).horizontalAdvance(text_) + 2 * look_.padX + symbolRoom();
    return {int(std::ceil(w)), int(std::ceil(DS::Font::lineHeight(look_.font) + 2 * look_.padY))};
  }
  QSize minimumSizeHint() const override {
    // Leaves room for one wide character and the ellipsis. A text shorter than that takes its
    // preferred width as the minimum, so the minimum never exceeds the hint.
    const qreal w = 2 * look_.padX + symbolRoom() + QFontMetricsF(look_.font).horizontalAdvance(QStringLiteral("中…"));
    return {int(std::ceil(std::min<qreal>(w, sizeHint().width()))), sizeHint().height()};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(look_.fill);
    // A radius of half the height rounds the ends into semicircles.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    qreal x = look_.padX;
    if (!look_.symbol.isEmpty()) {
      SymbolRegistry::paint(p, QRectF(x, r.center().y() - look_.symbolSide / 2, look_.symbolSide, look_.symbolSide),
                            look_.symbol, look_.ink);
      x += symbolRoom();
    }
    p.setFont(look_.font);
    p.setPen(look_.ink);
    p.drawText(QPointF(x, DS::Font::baselineCentredOn(look_.font, r.center().y())), shownText());
  }
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ToolTip) {
      // Set just before QWidget handles the event, so the tooltip fits the badge's width at that
      // moment; an empty one shows nothing when the text is whole.
      setToolTip(shownText() == text_ ? QString() : text_);
    }
    return QWidget::event(e);
  }

 private:
  // The symbol's side plus the gap to the text: 13.5 for a side of 10. The hints, the elision and
  // the painting all rely on this one value.
  qreal symbolRoom() const { return look_.symbol.isEmpty() ? 0 : look_.symbolSide + 3.5; }
  QString text_;
  Look look_;
};

// A symbol and a short text side by side, in one colour.
QWidget* symbolText(const QString& symbol, const QString& text, const QColor& ink, const QString& name) {
  auto* box = new QWidget;
  box->setObjectName(name);
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(4);
  auto* icon = new QLabel;
  icon->setPixmap(SymbolRegistry::pixmap(symbol, 10, ink, 2));
  h->addWidget(icon);
  h->addWidget(plain(text, DS::Font::system(9, QFont::Medium), ink));
  box->setAccessibleName(text);
  return box;
}

// The covers answer: day keys to string arrays; any other shape gives nothing.
std::optional<QMap<QString, QStringList>> parseCovers(const QByteArray& body) {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  // A body that is not valid JSON parses to a null document and ends here too. An empty covers
  // object is still a valid answer and gives an empty map.
  if (!doc.isObject()) return std::nullopt;
  const QJsonValue member = doc.object().value(QStringLiteral("covers_by_date"));
  if (!member.isObject()) return std::nullopt;
  QMap<QString, QStringList> out;
  const QJsonObject object = member.toObject();
  for (auto it = object.begin(); it != object.end(); ++it) {
    // One bad entry discards the whole answer, so a day is never left with only part of its paths.
    if (!it.value().isArray()) return std::nullopt;
    QStringList paths;
    for (const QJsonValue& v : it.value().toArray()) {
      if (!v.isString()) return std::nullopt;
      paths << v.toString();
    }
    out.insert(it.key(), paths);
  }
  return out;
}

}  // namespace

MapTripArchiveSheet::MapTripArchiveSheet(MapTripArchive archive, qint64 mapDayCount, std::vector<MapDay> days,
                                         QHash<QString, QString> dayPlaceNames,
                                         std::function<void(const MapDay&)> onSelectDay, QWidget* parent, QUrl baseUrl)
    : QDialog(parent),
      archive_(std::move(archive)),
      mapDayCount_(mapDayCount),
      days_(std::move(days)),
      dayPlaceNames_(std::move(dayPlaceNames)),
      onSelectDay_(std::move(onSelectDay)),
      baseUrl_(baseUrl.isEmpty() ? ServiceHttp::defaultBaseUrl() : baseUrl) {
  setObjectName(QStringLiteral("map.archive"));
  setWindowTitle(QStringLiteral("行程档案"));
  setWindowModality(Qt::WindowModal);
  resize(800, 668);
  // build adds the body to this layout, so it has to exist before the first call.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  build();
  // Its colours are resolved as it is built: an appearance switch builds it again.
  connect(&Appearance::shared(), &Appearance::changed, this, &MapTripArchiveSheet::build);
}

// Deletes the old body with all its child widgets and makes a new one; on the first call body_ is
// null and the delete does nothing. Loaded covers and places live in members outside the body, so
// they show up again. rows_ points into the old body and is invalid until it is set again further
// down.
void MapTripArchiveSheet::build() {
  delete body_;
  body_ = new QWidget;
  this->layout()->addWidget(body_);
  // The tile loop appends to this list, so without clearing it each rebuild would add the four
  // texts again.
  metrics_.clear();
  auto* layout = new QVBoxLayout(body_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* header = new NativePageHeader(QStringLiteral("books.vertical.fill"), QStringLiteral("行程档案"),
                                      QStringLiteral("实拍缩略图与 GPS 地点总览，点击带定位行程可直达地图路线。"));
  // Closes like Escape: a 26-point circle of the subtle fill with the "xmark".
  auto* close = new MapDrawnButton;
  close->setObjectName(QStringLiteral("map.archive.close"));
  close->setFixedSize(26, 26);
  close->setCursor(Qt::PointingHandCursor);
  // The colours are read on each paint, not captured when the button is made.
  close->draw = [](QPainter& p, const QRectF& r) {
    p.setPen(Qt::NoPen);
    p.setBrush(DS::Color::subtleFill.current());
    p.drawEllipse(r);
    SymbolRegistry::paint(p, QRectF(r.center() - QPointF(5.5, 5.5), QSizeF(11, 11)), QStringLiteral("xmark"),
                          DS::System::secondaryLabel.current());
  };
  close->setToolTip(QStringLiteral("关闭"));
  close->setAccessibleName(QStringLiteral("关闭"));
  connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
  header->addTrailing(close);
  layout->addWidget(header);
  auto* rule = new QFrame;
  rule->setFixedHeight(1);
  rule->setStyleSheet(QStringLiteral("background: %1;").arg(css(DS::Color::hairline.current())));
  layout->addWidget(rule);

  // The four totals.
  const QLocale locale;
  auto* metrics = new QHBoxLayout;
  metrics->setContentsMargins(22, 16, 22, 0);
  metrics->setSpacing(10);
  const QColor accent = DS::Color::accent.current();
  const QColor secondary = DS::System::secondaryLabel.current();
  // The labels are plain char literals in UTF-8, hence fromUtf8 below. The GPS tile takes the
  // secondary colour when no day is located.
  const struct {
    qint64 value;
    const char* label;
    QColor color;
  } tiles[] = {{archive_.tripCount, "段行程", accent},
               {archive_.totalDays, "个拍摄日", primary(1)},
               {archive_.totalPhotos, "张照片", primary(1)},
               {archive_.locatedDays, "天有 GPS", archive_.locatedDays < 1 ? secondary : accent}};
  for (const auto& tile : tiles) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("map.archive.metric"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The dots in the object name are escaped, as a bare dot would start a class selector.
    // Selecting by id also keeps the background off the labels inside.
    box->setStyleSheet(QStringLiteral("#map\\.archive\\.metric { background: %1; border-radius: 9px; }").arg(css(primary(0.045))));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(12, 9, 12, 9);
    v->setSpacing(2);
    const QString value = locale.toString(tile.value);
    v->addWidget(plain(value, DS::Font::system(16, QFont::DemiBold, Design::Monospaced), tile.color));
    v->addWidget(plain(QString::fromUtf8(tile.label), DS::Font::system(9.5, QFont::Medium), secondary));
    // Number and label are joined without a space: 12 trips give "12段行程".
    metrics_ << value + QString::fromUtf8(tile.label);
    metrics->addWidget(box, 1);
  }
  layout->addLayout(metrics);

  // With 10 days of which 7 are located, the note speaks of 3. archive_ does not change after
  // construction, so each rebuild takes the same branch and note_ needs no reset.
  if (archive_.locatedDays < archive_.totalDays) {
    note_ = QStringLiteral("另有 ") + QString::number(std::max<qint64>(archive_.totalDays - archive_.locatedDays, 0)) +
            QStringLiteral(" 个拍摄日缺少 GPS，可在主界面点击「补全 GPS」快速补齐。");
    auto* noteBox = new QWidget;
    noteBox->setObjectName(QStringLiteral("map.archive.note"));
    noteBox->setAttribute(Qt::WA_StyledBackground);
    noteBox->setStyleSheet(QStringLiteral("#map\\.archive\\.note { background: %1; border: 1px solid %2; border-radius: %3px; }")
                               .arg(css(DS::Color::accentAmbient.current()), css(DS::Color::accentBorder.current()))
                               .arg(DS::Radius::inner));
    auto* h = new QHBoxLayout(noteBox);
    h->setContentsMargins(12, 9, 12, 9);
    h->setSpacing(7);
    auto* icon = new QLabel;
    icon->setPixmap(SymbolRegistry::pixmap(QStringLiteral("location.slash"), 10, accent, 2));
    h->addWidget(icon, 0, Qt::AlignTop);
    auto* text = plain(*note_, DS::Font::caption(), secondary);
    text->setWordWrap(true);
    h->addWidget(text, 1);
    auto* wrap = new QHBoxLayout;
    wrap->setContentsMargins(22, 10, 22, 0);
    wrap->addWidget(noteBox);
    layout->addLayout(wrap);
  }

  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the list follow the width of the viewport, which is what makes long badges shorten.
  scroll->setWidgetResizable(true);
  auto* list = new QWidget;
  // Owned by list, and so by the body; the member only gives rebuildRows access to it.
  rows_ = new QVBoxLayout(list);
  rows_->setContentsMargins(22, 14, 22, 14);
  rows_->setSpacing(9);
  scroll->setWidget(list);
  // The stretch gives the list the spare height, while the header and footer keep theirs.
  layout->addWidget(scroll, 1);

  // An undated count that was not sent reads as 0, the same as a sent 0.
  footer_ = QStringLiteral("另有 ") + locale.toString(archive_.looseDayCount) + QStringLiteral(" 个零星拍摄日 · ") +
            QString::number(archive_.undatedPhotoCount.value_or(0)) + QStringLiteral(" 张没有时间");
  auto* footer = new QWidget;
  footer->setObjectName(QStringLiteral("map.archive.footer"));
  footer->setAttribute(Qt::WA_StyledBackground);
  footer->setStyleSheet(QStringLiteral("#map\\.archive\\.footer { background: %1; }").arg(css(primary(0.035))));
  auto* f = new QHBoxLayout(footer);
  f->setContentsMargins(22, 12, 22, 12);
  f->setSpacing(6);
  f->addWidget(plain(footer_, DS::Font::system(10, QFont::Medium, Design::Monospaced), secondary));
  f->addStretch(1);
  f->addWidget(plain(QStringLiteral("地图当前 ") + locale.toString(mapDayCount_) + QStringLiteral(" 天有路线"), DS::Font::system(10),
                     DS::System::tertiaryLabel.current()));
  layout->addWidget(footer);
  // Comes last because it needs rows_ from this build; it also brings back the covers and places
  // loaded so far.
  rebuildRows();
}

QStringList MapTripArchiveSheet::metricTexts() const { return metrics_; }
std::optional<QString> MapTripArchiveSheet::missingGpsNote() const { return note_; }
QString MapTripArchiveSheet::footerText() const { return footer_; }

// Empties the list and fills it from the current covers and places. It needs a valid rows_, so it
// can run only after build has set it.
void MapTripArchiveSheet::rebuildRows() {
  // takeAt hands over the layout item but not its widget, so both are released here. The widget
  // goes through deleteLater and lives until the event loop gets to it; the closing stretch is an
  // item without a widget.
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  // openOnMap searches this list by id, so it has to match the rows on screen.
  shown_ = MapTripArchiveRules::displayTrips(archive_, days_);
  // tripRow appends to this list as it runs, so it is cleared before the first row is made.
  placeBadges_.clear();
  for (const MapTripArchiveTrip& trip : shown_) rows_->addWidget(tripRow(trip));
  rows_->addStretch(1);
}

// Makes one row from the trip and the state loaded so far, and records its place badge in
// placeBadges_. The caller adds the row to the layout, which gives it a parent.
QWidget* MapTripArchiveSheet::tripRow(const MapTripArchiveTrip& trip) {
  const QLocale locale;
  const QColor accent = DS::Color::accent.current();
  const QColor secondary = DS::System::secondaryLabel.current();
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("map.archive.row"));
  row->setAttribute(Qt::WA_StyledBackground);
  // Trips with located days get an accent border at 16 percent, the others a faint neutral one.
  QColor border = accent;
  border.setAlphaF(0.16f);
  row->setStyleSheet(QStringLiteral("#map\\.archive\\.row { background: %1; border: 1px solid %2; border-radius: 13px; }")
                         .arg(css(primary(0.042)), css(trip.hasRoute() ? border : primary(0.06))));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(14, 11, 14, 11);
  h->setSpacing(14);
  h->addWidget(new ArchivePhotoStackPreview(MapTripArchiveRules::photoPaths(trip, days_, coversByDate_), trip.hasRoute()));

  auto* left = new QVBoxLayout;
  left->setSpacing(5);
  auto* titleLine = new QHBoxLayout;
  titleLine->setSpacing(7);
  titleLine->addWidget(plain(trip.title, DS::Font::system(15.5, QFont::DemiBold, Design::Rounded), primary(1)));
  const auto place = MapTripArchiveRules::placeLabel(trip, days_, dayPlaceNames_, resolvedTripPlaces_);
  // Adds to the title line at once, so the order of the calls is the order on screen: place or
  // pending, then category.
  const auto addBadge = [&](const QString& text, ArchiveBadge::Look look, const QString& name) {
    auto* badge = new ArchiveBadge(text, std::move(look));
    badge->setObjectName(name);
    titleLine->addWidget(badge);
  };
  // A known place wins even for a trip without located days. With neither a place nor located days
  // there is no badge here.
  if (place) {
    placeBadges_ << *place;
    addBadge(*place,
             {.symbol = QStringLiteral("mappin.and.ellipse"), .symbolSide = 10, .font = DS::Font::system(10.5, QFont::DemiBold),
              .ink = accent, .fill = DS::Color::accentSoft.current(), .padX = 8, .padY = 2.5},
             QStringLiteral("map.archive.place"));
  } else if (trip.hasRoute()) {
    addBadge(QStringLiteral("GPS 定位中…"),
             {.font = DS::Font::system(9.5, QFont::Medium), .ink = secondary, .fill = primary(0.05), .padX = 7, .padY = 2},
             QStringLiteral("map.archive.pending"));
  }
  // An empty category is treated like a missing one, which avoids a blank capsule.
  if (trip.category && !trip.category->isEmpty()) {
    addBadge(*trip.category,
             {.font = DS::Font::system(9.5, QFont::Medium), .ink = secondary, .fill = primary(0.055), .padX = 7, .padY = 2.5},
             QStringLiteral("map.archive.category"));
  }
  titleLine->addStretch(1);
  left->addLayout(titleLine);
  left->addWidget(plain(MapTripArchiveRules::rangeLabel(trip), DS::Font::system(10.5, QFont::Medium, Design::Monospaced), secondary));
  left->addWidget(plain(MapTripArchiveRules::peakLabel(trip), DS::Font::system(10), DS::System::tertiaryLabel.current()));
  h->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  right->setSpacing(5);
  right->addWidget(plain(locale.toString(trip.photoCount) + QStringLiteral(" 张"),
                         DS::Font::system(15, QFont::DemiBold, Design::Monospaced), primary(1)),
                   0, Qt::AlignRight);
  right->addWidget(plain(locale.toString(trip.dayCount) + QStringLiteral(" 天 · 单日最高 ") + locale.toString(trip.peakCount),
                         DS::Font::system(9.5), secondary),
                   0, Qt::AlignRight);
  // The right column ends in one of three ways: a button when there is a map day to open and a
  // callback to call, the number of located days when either is absent, or the no-GPS mark.
  const auto day = MapTripArchiveRules::matchingMapDay(trip, days_);
  if (trip.hasRoute() && day && onSelectDay_) {
    auto* open = new QPushButton(QStringLiteral("查看地图路线"));
    open->setObjectName(QStringLiteral("map.archive.open"));
    open->setFocusPolicy(Qt::NoFocus);
    open->setFlat(true);
    open->setCursor(Qt::PointingHandCursor);
    open->setFont(DS::Font::system(9.5, QFont::DemiBold));
    open->setIcon(QIcon(SymbolRegistry::pixmap(QStringLiteral("arrow.up.right.circle.fill"), 11, accent, 2)));
    open->setIconSize(QSize(11, 11));
    open->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 0; }").arg(css(accent)));
    // Copied because trip refers to an element of shown_, which rebuildRows replaces.
    const QString id = trip.id;
    connect(open, &QPushButton::clicked, this, [this, id] { openOnMap(id); });
    right->addWidget(open, 0, Qt::AlignRight);
  } else if (trip.hasRoute()) {
    right->addWidget(symbolText(QStringLiteral("point.topleft.down.to.point.bottomright.curvepath"),
                                locale.toString(trip.locatedDayCount) + QStringLiteral(" 天有路线"), accent,
                                QStringLiteral("map.archive.routeDays")),
                     0, Qt::AlignRight);
  } else {
    right->addWidget(symbolText(QStringLiteral("location.slash"), QStringLiteral("无 GPS"), secondary,
                                QStringLiteral("map.archive.noGPS")),
                     0, Qt::AlignRight);
  }
  h->addLayout(right);
  return row;
}

// Finds the trip by id among the rows shown now; an unknown id does nothing.
void MapTripArchiveSheet::openOnMap(const QString& tripID) {
  for (const MapTripArchiveTrip& trip : shown_) {
    if (trip.id != tripID) continue;
    const auto day = MapTripArchiveRules::matchingMapDay(trip, days_);
    // Repeats the button's conditions, since this method is public and can be called without a
    // button.
    if (!trip.hasRoute() || !day || !onSelectDay_) return;
    // The callback and the day are local copies, so the call after accept reads no member of the
    // sheet.
    const auto action = onSelectDay_;
    accept();  // the sheet goes first, then the map opens the day
    action(*day);
    return;
  }
}

void MapTripArchiveSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Show events can come more than once; the flag lets only the first start the load.
  if (!loadStarted_) startLoad();
}

void MapTripArchiveSheet::startLoad() {
  // Set before the call because the coroutine runs at once up to its first wait. The returned task
  // is dropped and the coroutine carries on by itself.
  loadStarted_ = true;
  load(QPointer<MapTripArchiveSheet>(this), ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/map/archive-covers")));
}

// A plain function, not a lambda: its arguments live in the coroutine's own frame.
QCoro::Task<> MapTripArchiveSheet::load(QPointer<MapTripArchiveSheet> self, QUrl url) {
  const HttpReply reply = co_await ServiceHttp::get(url, std::chrono::seconds(60));
    // The sheet may have been destroyed during the wait, in which case the QPointer is null. This
    // check has to follow each co_await before self is used.
    if (!self) co_return;
    // An unusable answer leaves the covers as they were, and the place lookups still go ahead.
    if (auto covers = parseCovers(reply.body)) {
      self->coversByDate_ = std::move(*covers);
      self->rebuildRows();
    }
    // A list of its own, because rebuildRows replaces shown_ in the loop below and trip must stay
    // valid across the wait. The ids agree with the rows, since archive_ and days_ stay the same
    // after construction.
    const std::vector<MapTripArchiveTrip> trips = MapTripArchiveRules::displayTrips(self->archive_, self->days_);
    for (size_t i = 0; i < trips.size() && i < size_t(kPlaceLookups); ++i) {
      // Leaving here keeps loadFinished_ false.
      if (!self || !self->isVisible()) co_return;  // a closed sheet stops looking places up
      const MapTripArchiveTrip& trip = trips[i];
      // Trips named by the map's own days need no request.
      if (MapTripArchiveRules::placeLabel(trip, self->days_, self->dayPlaceNames_, self->resolvedTripPlaces_)) continue;
      // The archive is taken as sent, so coordinates that are absent or beyond 90 and 180 degrees
      // are passed over here.
      if (!trip.latitude || !trip.longitude || std::abs(*trip.latitude) > 90 || std::abs(*trip.longitude) > 180) continue;
      // Waits for each answer before the next trip, so this load has one lookup under way at a
      // time.
      const std::optional<MapPlacemark> mark = co_await MapPlaceClient::geocode(*trip.latitude, *trip.longitude);
      if (!self) co_return;
      if (!mark) continue;
      QStringList parts;
      // Goes from city to district to province and drops repeats: "北京市", "朝阳区", "北京市" gives "北京市 ·
      // 朝阳区". Without a district, "杭州市" and "浙江省" give "杭州市 · 浙江省".
      for (const auto& part : {mark->locality, mark->subLocality, mark->administrativeArea}) {
        const QString text = part.value_or(QString()).trimmed();
        if (!text.isEmpty() && !parts.contains(text)) parts << text;
      }
      if (parts.isEmpty()) continue;
      // placeLabel reads this map first, so the rebuild that follows turns the pending badge into
      // the place.
      self->resolvedTripPlaces_.insert(trip.id, parts.mid(0, 2).join(QStringLiteral(" · ")));
      self->rebuildRows();
    }
    // Means the loop has ended, not that each trip has a place: trips without an answer or past
    // the limit stay without one.
    if (self) self->loadFinished_ = true;
}
