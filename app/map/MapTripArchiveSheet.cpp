#include "MapTripArchiveSheet.h"

#include "ArchivePhotoStackPreview.h"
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
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

constexpr int kPlaceLookups = 40;

QLabel* plain(const QString& text, double size, bool bold = false, const QString& color = {}) {
  auto* l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);  // titles and places come from outside
  QFont f = l->font();
  f.setPointSizeF(size);
  f.setBold(bold);
  l->setFont(f);
  if (!color.isEmpty()) l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
  return l;
}

QString css(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

const QString kSecondary = QStringLiteral("palette(placeholder-text)");

// The covers answer: day keys to string arrays; any other shape gives nothing.
std::optional<QMap<QString, QStringList>> parseCovers(const QByteArray& body) {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  if (!doc.isObject()) return std::nullopt;
  const QJsonValue member = doc.object().value(QStringLiteral("covers_by_date"));
  if (!member.isObject()) return std::nullopt;
  QMap<QString, QStringList> out;
  const QJsonObject object = member.toObject();
  for (auto it = object.begin(); it != object.end(); ++it) {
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
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* header = new NativePageHeader(QStringLiteral("books.vertical.fill"), QStringLiteral("行程档案"),
                                      QStringLiteral("实拍缩略图与 GPS 地点总览，点击带定位行程可直达地图路线。"));
  auto* close = new QToolButton;
  close->setAutoRaise(true);
  close->setFocusPolicy(Qt::NoFocus);
  close->setFixedSize(26, 26);
  const auto paintClose = [close] {
    close->setIcon(QIcon(SymbolRegistry::pixmap(QStringLiteral("xmark"), 11, DS::System::secondaryLabel.current(), 2)));
  };
  paintClose();
  connect(&Appearance::shared(), &Appearance::changed, close, paintClose);
  close->setToolTip(QStringLiteral("关闭"));
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  header->addTrailing(close);
  layout->addWidget(header);

  // The four totals.
  const QLocale locale;
  auto* metrics = new QHBoxLayout;
  metrics->setContentsMargins(22, 16, 22, 0);
  metrics->setSpacing(10);
  const QString accent = css(DS::Color::accent.current());
  const struct {
    qint64 value;
    const char* label;
    QString color;
  } tiles[] = {{archive_.tripCount, "段行程", accent},
               {archive_.totalDays, "个拍摄日", QStringLiteral("palette(window-text)")},
               {archive_.totalPhotos, "张照片", QStringLiteral("palette(window-text)")},
               {archive_.locatedDays, "天有 GPS", archive_.locatedDays < 1 ? kSecondary : accent}};
  for (const auto& tile : tiles) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("map.archive.metric"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#map\\.archive\\.metric { background: rgba(128,128,128,0.09); border-radius: 9px; }"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(12, 9, 12, 9);
    v->setSpacing(2);
    const QString value = locale.toString(tile.value);
    v->addWidget(plain(value, 14, true, tile.color));
    v->addWidget(plain(QString::fromUtf8(tile.label), 8.5, false, kSecondary));
    metrics_ << value + QString::fromUtf8(tile.label);
    metrics->addWidget(box, 1);
  }
  layout->addLayout(metrics);

  if (archive_.locatedDays < archive_.totalDays) {
    note_ = QStringLiteral("另有 ") + QString::number(std::max<qint64>(archive_.totalDays - archive_.locatedDays, 0)) +
            QStringLiteral(" 个拍摄日缺少 GPS，可在主界面点击「补全 GPS」快速补齐。");
    auto* noteBox = new QWidget;
    noteBox->setObjectName(QStringLiteral("map.archive.note"));
    noteBox->setAttribute(Qt::WA_StyledBackground);
    noteBox->setStyleSheet(QStringLiteral("#map\\.archive\\.note { background: %1; border: 1px solid %2; border-radius: 10px; }")
                               .arg(css(DS::Color::accentAmbient.current()), css(DS::Color::accentBorder.current())));
    auto* h = new QHBoxLayout(noteBox);
    h->setContentsMargins(12, 9, 12, 9);
    h->setSpacing(7);
    auto* icon = new QLabel;
    icon->setPixmap(SymbolRegistry::pixmap(QStringLiteral("location.slash"), 11, DS::Color::accent.current(), 2));
    h->addWidget(icon, 0, Qt::AlignTop);
    auto* text = plain(*note_, 9, false, kSecondary);
    text->setWordWrap(true);
    h->addWidget(text, 1);
    auto* wrap = new QHBoxLayout;
    wrap->setContentsMargins(22, 10, 22, 0);
    wrap->addWidget(noteBox);
    layout->addLayout(wrap);
  }

  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* list = new QWidget;
  rows_ = new QVBoxLayout(list);
  rows_->setContentsMargins(22, 14, 22, 14);
  rows_->setSpacing(9);
  scroll->setWidget(list);
  layout->addWidget(scroll, 1);

  footer_ = QStringLiteral("另有 ") + locale.toString(archive_.looseDayCount) + QStringLiteral(" 个零星拍摄日 · ") +
            QString::number(archive_.undatedPhotoCount.value_or(0)) + QStringLiteral(" 张没有时间");
  auto* footer = new QWidget;
  footer->setObjectName(QStringLiteral("map.archive.footer"));
  footer->setAttribute(Qt::WA_StyledBackground);
  footer->setStyleSheet(QStringLiteral("#map\\.archive\\.footer { background: rgba(128,128,128,0.07); }"));
  auto* f = new QHBoxLayout(footer);
  f->setContentsMargins(22, 12, 22, 12);
  f->setSpacing(6);
  f->addWidget(plain(footer_, 9, false, kSecondary));
  f->addStretch(1);
  f->addWidget(plain(QStringLiteral("地图当前 ") + locale.toString(mapDayCount_) + QStringLiteral(" 天有路线"), 9, false, kSecondary));
  layout->addWidget(footer);
  rebuildRows();
}

QStringList MapTripArchiveSheet::metricTexts() const { return metrics_; }
std::optional<QString> MapTripArchiveSheet::missingGpsNote() const { return note_; }
QString MapTripArchiveSheet::footerText() const { return footer_; }

void MapTripArchiveSheet::rebuildRows() {
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  shown_ = MapTripArchiveRules::displayTrips(archive_, days_);
  for (const MapTripArchiveTrip& trip : shown_) rows_->addWidget(tripRow(trip));
  rows_->addStretch(1);
}

QWidget* MapTripArchiveSheet::tripRow(const MapTripArchiveTrip& trip) {
  const QLocale locale;
  const QString accent = css(DS::Color::accent.current());
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("map.archive.row"));
  row->setAttribute(Qt::WA_StyledBackground);
  QColor border = DS::Color::accent.current();
  border.setAlphaF(0.16);
  row->setStyleSheet(QStringLiteral("#map\\.archive\\.row { background: rgba(128,128,128,0.08); border: 1px solid %1; border-radius: 13px; }")
                         .arg(trip.hasRoute() ? css(border) : QStringLiteral("rgba(128,128,128,0.12)")));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(14, 11, 14, 11);
  h->setSpacing(14);
  h->addWidget(new ArchivePhotoStackPreview(MapTripArchiveRules::photoPaths(trip, days_, coversByDate_), trip.hasRoute()));

  auto* left = new QVBoxLayout;
  left->setSpacing(5);
  auto* titleLine = new QHBoxLayout;
  titleLine->setSpacing(7);
  titleLine->addWidget(plain(trip.title, 13, true));
  const auto place = MapTripArchiveRules::placeLabel(trip, days_, dayPlaceNames_, resolvedTripPlaces_);
  auto badge = [&](const QString& text, const QString& color, const QString& fill, const QString& name) {
    auto* b = plain(text, 8.5, true);
    b->setObjectName(name);
    b->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 8px;").arg(color, fill));
    titleLine->addWidget(b);
  };
  if (place) {
    // No pin glyph: the CJK font has none, and the accent already says "place".
    badge(*place, accent, css(DS::Color::accentSoft.current()), QStringLiteral("map.archive.place"));
  } else if (trip.hasRoute()) {
    badge(QStringLiteral("GPS 定位中…"), kSecondary, QStringLiteral("rgba(128,128,128,0.10)"), QStringLiteral("map.archive.pending"));
  }
  if (trip.category && !trip.category->isEmpty()) {
    badge(*trip.category, kSecondary, QStringLiteral("rgba(128,128,128,0.11)"), QStringLiteral("map.archive.category"));
  }
  titleLine->addStretch(1);
  left->addLayout(titleLine);
  left->addWidget(plain(MapTripArchiveRules::rangeLabel(trip), 9, false, kSecondary));
  left->addWidget(plain(MapTripArchiveRules::peakLabel(trip), 8.5, false, kSecondary));
  h->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  right->setSpacing(5);
  right->addWidget(plain(locale.toString(trip.photoCount) + QStringLiteral(" 张"), 13, true), 0, Qt::AlignRight);
  right->addWidget(plain(locale.toString(trip.dayCount) + QStringLiteral(" 天 · 单日最高 ") + locale.toString(trip.peakCount), 8.5,
                         false, kSecondary),
                   0, Qt::AlignRight);
  const auto day = MapTripArchiveRules::matchingMapDay(trip, days_);
  if (trip.hasRoute() && day && onSelectDay_) {
    auto* open = new QPushButton(QStringLiteral("查看地图路线"));
    open->setObjectName(QStringLiteral("map.archive.open"));
    open->setFocusPolicy(Qt::NoFocus);
    open->setFlat(true);
    open->setIcon(QIcon(SymbolRegistry::pixmap(QStringLiteral("arrow.up.right.circle.fill"), 11, DS::Color::accent.current(), 2)));
    open->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; border: none; }").arg(accent));
    const QString id = trip.id;
    connect(open, &QPushButton::clicked, this, [this, id] { openOnMap(id); });
    right->addWidget(open, 0, Qt::AlignRight);
  } else if (trip.hasRoute()) {
    right->addWidget(plain(locale.toString(trip.locatedDayCount) + QStringLiteral(" 天有路线"), 8.5, false, accent), 0, Qt::AlignRight);
  } else {
    right->addWidget(plain(QStringLiteral("无 GPS"), 8.5, false, kSecondary), 0, Qt::AlignRight);
  }
  h->addLayout(right);
  return row;
}

void MapTripArchiveSheet::openOnMap(const QString& tripID) {
  for (const MapTripArchiveTrip& trip : shown_) {
    if (trip.id != tripID) continue;
    const auto day = MapTripArchiveRules::matchingMapDay(trip, days_);
    if (!trip.hasRoute() || !day || !onSelectDay_) return;
    const auto action = onSelectDay_;
    accept();  // the sheet goes first, then the map opens the day
    action(*day);
    return;
  }
}

void MapTripArchiveSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!loadStarted_) startLoad();
}

void MapTripArchiveSheet::startLoad() {
  loadStarted_ = true;
  load(QPointer<MapTripArchiveSheet>(this), ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/map/archive-covers")));
}

// A plain function, not a lambda: its arguments live in the coroutine's own frame.
QCoro::Task<> MapTripArchiveSheet::load(QPointer<MapTripArchiveSheet> self, QUrl url) {
  const HttpReply reply = co_await ServiceHttp::get(url, std::chrono::seconds(60));
    if (!self) co_return;
    if (auto covers = parseCovers(reply.body)) {
      self->coversByDate_ = std::move(*covers);
      self->rebuildRows();
    }
    const std::vector<MapTripArchiveTrip> trips = MapTripArchiveRules::displayTrips(self->archive_, self->days_);
    for (size_t i = 0; i < trips.size() && i < size_t(kPlaceLookups); ++i) {
      if (!self || !self->isVisible()) co_return;  // a closed sheet stops looking places up
      const MapTripArchiveTrip& trip = trips[i];
      if (MapTripArchiveRules::placeLabel(trip, self->days_, self->dayPlaceNames_, self->resolvedTripPlaces_)) continue;
      if (!trip.latitude || !trip.longitude || std::abs(*trip.latitude) > 90 || std::abs(*trip.longitude) > 180) continue;
      const std::optional<MapPlacemark> mark = co_await MapPlaceClient::geocode(*trip.latitude, *trip.longitude);
      if (!self) co_return;
      if (!mark) continue;
      QStringList parts;
      for (const auto& part : {mark->locality, mark->subLocality, mark->administrativeArea}) {
        const QString text = part.value_or(QString()).trimmed();
        if (!text.isEmpty() && !parts.contains(text)) parts << text;
      }
      if (parts.isEmpty()) continue;
      self->resolvedTripPlaces_.insert(trip.id, parts.mid(0, 2).join(QStringLiteral(" · ")));
      self->rebuildRows();
    }
    if (self) self->loadFinished_ = true;
}
