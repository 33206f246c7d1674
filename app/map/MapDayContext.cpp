/*
 * Resolves place names for days and holds back the narrative request, both as coroutines that
 * sleep on the given clock. geocodeIfNeeded picks and marks the days, then geocode walks through
 * them, storing and announcing each name found. Each coroutine checks a guarded pointer after
 * waiting, because the context may be gone by then.
 */
#include "MapDayContext.h"

#include "MapPlaceClient.h"

#include "core/Clock.h"

#include <QPointer>
#include <QStringList>

#include <charconv>
#include <cmath>

namespace {
// The client rides in the frame, so a lookup in flight outlives whoever asked.
QCoro::Task<std::optional<QString>> reverseWith(std::shared_ptr<MapPlaceClient> client, double latitude,
                                                double longitude) {
  co_return co_await client->reverse(latitude, longitude);
}
}  // namespace

MapDayContext::MapDayContext(QObject* parent)
    : MapDayContext(
          [client = std::make_shared<MapPlaceClient>()](double latitude, double longitude) {
            return reverseWith(client, latitude, longitude);
          },
          Clock::system(), parent) {}

MapDayContext::MapDayContext(Reverse reverse, Clock& clock, QObject* parent)
    : QObject(parent), reverse_(std::move(reverse)), clock_(clock) {}

MapDayContext::~MapDayContext() = default;

void MapDayContext::geocodeIfNeeded(const std::vector<MapDay>& days, const MapDay* selected) {
  std::vector<Pending> pending;
  auto consider = [&](const MapDay& day) {
    // A day whose lookup found nothing has neither a name nor a mark, so a later call asks for it
    // again.
    if (!names_.contains(day.id) && !geocoding_.contains(day.id)) pending.push_back({day.id, day.center});
  };
  if (selected) {
    consider(*selected);
  } else {
    for (size_t i = 0; i < days.size() && i < size_t(kNewestDays); ++i) consider(days[i]);
  }
  if (pending.empty()) return;
  // The whole batch is marked before the first lookup, so a repeated call skips the days still
  // waiting their turn as well.
  for (const Pending& p : pending) geocoding_.insert(p.dayID);
  geocode(std::move(pending));
}

QCoro::Task<> MapDayContext::geocode(std::vector<Pending> days) {
  QPointer<MapDayContext> self(this);
  Clock& clock = clock_;
  for (const Pending& day : days) {
    const std::optional<QString> label = co_await reverse_(day.center.latitude, day.center.longitude);
    if (!self) co_return;
    if (label && !label->isEmpty()) {
      // Stored before the signal, so a slot already finds the name in placeNames(); isGeocoding
      // still holds for the day at that moment.
      names_.insert(day.dayID, *label);
      emit placeNameResolved(day.dayID, *label);
    }
    geocoding_.remove(day.dayID);
    co_await clock.sleep(std::chrono::milliseconds(120));
    if (!self) co_return;
  }
}

void MapDayContext::scheduleTripSummary(std::function<void()> request) {
  request_ = std::move(request);
  // Each call takes a new ticket, and a sleeper runs the request only if its own is still pending.
  // After calls 1 and 2, the first wakes to find 2 and gives up. Counting starts at 1, which
  // leaves 0 for none.
  pending_ = ++nextTicket_;
  debounce(pending_);
}

QCoro::Task<> MapDayContext::debounce(quint64 ticket) {
  QPointer<MapDayContext> self(this);
  co_await clock_.sleep(std::chrono::milliseconds(260));
  if (!self || pending_ != ticket) co_return;  // replaced by a newer call
  pending_ = 0;
  if (request_) request_();
}

// Fixed notation without a precision gives the shortest exact text, whatever the locale:
// 1700000000.25 stays as it is and 1700000000 becomes "1700000000.0". A value too long for the
// buffer, such as 1e300, reads "0.0".
QString MapDayContext::signatureSeconds(std::optional<double> seconds) {
  if (!seconds || !std::isfinite(*seconds)) return QStringLiteral("0.0");
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *seconds, std::chars_format::fixed);
  if (error != std::errc()) return QStringLiteral("0.0");
  QString text = QString::fromLatin1(buffer, int(end - buffer));
  if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
  return text;
}

QString MapDayContext::narrativeSignature(const MapDay& day, const std::optional<QString>& place) {
  const auto seconds = [](const std::optional<QDateTime>& date) -> std::optional<double> {
    if (!date || !date->isValid()) return std::nullopt;
    return double(date->toMSecsSinceEpoch()) / 1000.0;
  };
  // A place name that arrives later replaces the "-" and so changes the signature.
  return QStringList{QStringLiteral("v5"),
                     place && !place->isEmpty() ? *place : QStringLiteral("-"),
                     day.id,
                     QString::number(day.photos.size()),
                     QString::number(day.stops.size()),
                     signatureSeconds(seconds(day.startDate)),
                     signatureSeconds(seconds(day.endDate)),
                     day.bestPhoto ? day.bestPhoto->filePath : QStringLiteral("-")}
      .join(QLatin1Char('|'));
}
