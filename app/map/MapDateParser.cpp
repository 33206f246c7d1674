/*
 * Converts between date texts, UTC instants and local wall times without asking the system for the
 * zone offset at each call. Parsing of local texts goes through fromLocal, labels and day keys
 * through wallClock, and both take their offset from a cache held per thread. Wall times are
 * counted in seconds as if they were UTC, so converting is one addition or subtraction. A
 * wallClock result therefore has local fields under a UTC label: good for formatting and for its
 * date, wrong as an instant.
 */
#include "MapDateParser.h"

#include <chrono>
#include <climits>
#include <unordered_map>

namespace {

constexpr qint64 kHalfHour = 1800;
constexpr qint64 kDay = 86400;
constexpr auto kOffsetLifetime = std::chrono::seconds(1);

// Integer division cuts towards zero, so negative values are first moved down: -1 with a unit of
// 86400 becomes -86400, the start of the day before 1970.
qint64 floorTo(qint64 seconds, qint64 unit) { return (seconds >= 0 ? seconds : seconds - (unit - 1)) / unit * unit; }

// Offsets from UTC of UTC instants and of local wall times (counted as if they were UTC).
// A day whose first and last second share an offset keeps it for the whole day; a day with
// a change is looked at per half hour, on which zones change.
class ZoneOffsets {
 public:
  int forUtc(qint64 utcSeconds) {
    return lookUp(utc_, utcSeconds, [](qint64 at) { return QDateTime::fromSecsSinceEpoch(at, Qt::LocalTime).offsetFromUtc(); });
  }
  void forget() {
    utc_.clear();
    wall_.clear();
    born_ = std::chrono::steady_clock::now();
  }
  int forWall(qint64 wallSeconds) {
    // The UTC date-time only splits the seconds into date and time fields, which are then read
    // again as local time.
    return lookUp(wall_, wallSeconds, [](qint64 at) {
      const QDateTime wall = QDateTime::fromSecsSinceEpoch(at, Qt::UTC);
      return QDateTime(wall.date(), wall.time(), Qt::LocalTime).offsetFromUtc();
    });
  }

 private:
  // No real offset has this value, so it can share the map with offsets and mark a day that must
  // be looked at by half hour.
  static constexpr int kChanging = INT_MIN;

  template <class Compute>
  int lookUp(std::unordered_map<qint64, int>& cache, qint64 seconds, Compute compute) {
    const auto now = std::chrono::steady_clock::now();
    // Age counts from the last clearing, not the last use, so steady use cannot keep an old zone's
    // offsets alive. Both maps go together, whichever one is being asked.
    if (now - born_ > kOffsetLifetime) {
      utc_.clear();
      wall_.clear();
      born_ = now;
    }
    const auto cached = [&](qint64 key, auto work) {
      const auto it = cache.find(key);
      return it != cache.end() ? it->second : cache.emplace(key, work()).first->second;
    };
    // Days are keyed by their start, half hours by their start plus one: the two never meet.
    const qint64 day = floorTo(seconds, kDay);
    // An ordinary day costs two zone look-ups however many instants fall in it. If it starts at
    // +3600 and ends at +7200, the marker is stored and each half hour asked for costs one more.
    const int whole = cached(day, [&] {
      const int first = compute(day);
      return first == compute(day + kDay - 1) ? first : kChanging;
    });
    if (whole != kChanging) return whole;
    const qint64 half = floorTo(seconds, kHalfHour);
    return cached(half + 1, [&] { return compute(half); });
  }

  std::chrono::steady_clock::time_point born_;
  std::unordered_map<qint64, int> utc_;
  std::unordered_map<qint64, int> wall_;
};

ZoneOffsets& offsets() {
  // One cache per thread needs no lock, but clearing it leaves the caches of other threads to run
  // out by themselves.
  thread_local ZoneOffsets cache;
  return cache;
}

// Reads `count` decimal digits at `at`; -1 when one is not a digit.
int digits(QStringView text, qsizetype at, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) {
    const QChar c = text[at + i];
    // Accepts ASCII digits alone. The caller must have checked that the text reaches to at +
    // count.
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
    value = value * 10 + (c.unicode() - '0');
  }
  return value;
}

struct WallTime {
  QDate date;
  QTime time;
};

// "yyyy?MM?dd?HH:mm:ss" with the given date and middle separators, fields in range.
std::optional<WallTime> wallTime(QStringView text, QChar dateSeparator, QChar middle) {
  // The length test comes first because the index reads after it rely on it. Longer text passes,
  // and the caller judges what follows the 19th character.
  if (text.size() < 19 || text[4] != dateSeparator || text[7] != dateSeparator || text[10] != middle ||
      text[13] != QLatin1Char(':') || text[16] != QLatin1Char(':')) {
    return std::nullopt;
  }
  const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
  const QDate date(year, month, day);
  const QTime time(hour, minute, second);
  // Catches what the digit checks let through, such as 30 February or hour 24.
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  return WallTime{date, time};
}

std::optional<QDateTime> localWallTime(QStringView text, QChar dateSeparator) {
  // An exact length turns away fractions and zone suffixes here.
  if (text.size() != 19) return std::nullopt;
  const auto wall = wallTime(text, dateSeparator, QLatin1Char(' '));
  if (!wall) return std::nullopt;
  const QDateTime instant = MapDateParser::fromLocal(wall->date, wall->time);
  if (!instant.isValid()) return std::nullopt;
  return instant;
}

// yyyy-MM-ddTHH:mm:ss followed by "Z", "±HH:mm" or "±HHmm".
std::optional<QDateTime> internetDateTime(QStringView text) {
  const auto wall = wallTime(text, QLatin1Char('-'), QLatin1Char('T'));
  if (!wall) return std::nullopt;
  const QStringView zone = text.mid(19);
  int offsetSeconds = 0;
  if (zone == QLatin1String("Z")) {
    offsetSeconds = 0;
  } else if ((zone.size() == 6 || zone.size() == 5) && (zone[0] == QLatin1Char('+') || zone[0] == QLatin1Char('-'))) {
    const bool colon = zone.size() == 6;
    if (colon && zone[3] != QLatin1Char(':')) return std::nullopt;
    const int hours = digits(zone, 1, 2);
    const int minutes = digits(zone, colon ? 4 : 3, 2);
    if (hours < 0 || minutes < 0 || hours > 23 || minutes > 59) return std::nullopt;
    // "+05:30" gives 5 * 3600 + 30 * 60 = 19800 and "-0800" gives -28800. The sign applies to
    // hours and minutes together.
    offsetSeconds = (hours * 3600 + minutes * 60) * (zone[0] == QLatin1Char('-') ? -1 : 1);
  } else {
    return std::nullopt;
  }
  const QDateTime instant(wall->date, wall->time, Qt::OffsetFromUTC, offsetSeconds);
  if (!instant.isValid()) return std::nullopt;
  return instant.toUTC();
}

}  // namespace

std::optional<QDateTime> MapDateParser::date(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QStringView trimmed = QStringView(*text).trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  // The separators exclude one another, so at most one of the three forms can match and the order
  // does not change the result.
  if (auto exif = localWallTime(trimmed, QLatin1Char(':'))) return exif;
  if (auto dash = localWallTime(trimmed, QLatin1Char('-'))) return dash;
  return internetDateTime(trimmed);
}

void MapDateParser::forgetZoneOffsets() { offsets().forget(); }

QDateTime MapDateParser::fromLocal(const QDate& day, const QTime& time) {
  if (!day.isValid() || !time.isValid()) return {};
  const qint64 wall = QDateTime(day, time, Qt::UTC).toSecsSinceEpoch();
  // 12:00 on the wall at an offset of +28800 is 04:00 UTC. The sum is in whole seconds, so
  // milliseconds in the given time are dropped.
  return QDateTime::fromSecsSinceEpoch(wall - offsets().forWall(wall), Qt::UTC);
}

QDateTime MapDateParser::wallClock(const QDateTime& instant) {
  const qint64 msecs = instant.toMSecsSinceEpoch();
  // Rounds down before 1970 as well: -1 ms belongs to second -1, not 0. The milliseconds
  // themselves stay in the result.
  const qint64 seconds = msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000;
  return QDateTime::fromMSecsSinceEpoch(msecs + qint64(offsets().forUtc(seconds)) * 1000, Qt::UTC);
}

QDate MapDateParser::localDate(const QDateTime& date) { return wallClock(date).date(); }

QDateTime MapDateParser::startOfLocalDay(const QDate& day) { return fromLocal(day, QTime(0, 0)); }

QString MapDateParser::dayLabel(const QDateTime& date) { return wallClock(date).toString(QStringLiteral("yyyy.MM.dd")); }

QString MapDateParser::shortDayLabel(const QDateTime& date) { return wallClock(date).toString(QStringLiteral("MM.dd")); }

QString MapDateParser::timeLabel(const QDateTime& date) { return wallClock(date).toString(QStringLiteral("HH:mm")); }

// MapDayBuilder::days formats its day ids with the same pattern; the two must stay alike for keys
// to match.
QString MapDateParser::dayKey(const QDateTime& date) { return wallClock(date).toString(QStringLiteral("yyyy-MM-dd")); }
