#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Capture times as the map reads them, and the day and time texts of every map label.
// Parsing and formatting follow the system's time zone, so a day's grouping, its key and
// its labels agree. Zone offsets are kept per half hour for at most a second: tens of
// thousands of points are read and grouped without a zone look-up each, and a change of
// the system's zone is followed within a second.
class MapDateParser {
 public:
  // "yyyy:MM:dd HH:mm:ss" or "yyyy-MM-dd HH:mm:ss" as local wall time, or an ISO 8601
  // internet date-time to the second with "Z" or an offset (no fraction); surrounding white
  // space is ignored. Anything else, or no text, gives no date. The result is in UTC.
  static std::optional<QDateTime> date(const std::optional<QString>& text);

  // "yyyy.MM.dd", "MM.dd" and "HH:mm" in local time.
  static QString dayLabel(const QDateTime& date);
  static QString shortDayLabel(const QDateTime& date);
  static QString timeLabel(const QDateTime& date);
  // "yyyy-MM-dd" of the local calendar day, the key of a map day.
  static QString dayKey(const QDateTime& date);
  // The local calendar day of an instant, and the instant a local day starts.
  static QDate localDate(const QDateTime& date);
  static QDateTime startOfLocalDay(const QDate& day);
  // The instant of a local wall time; invalid for an invalid date or time.
  static QDateTime fromLocal(const QDate& day, const QTime& time);
  // Forgets this thread's offsets at once, as a second's wait would: for a zone changed on purpose.
  static void forgetZoneOffsets();

 private:
  // The local wall time of an instant, held in a UTC date-time so it formats without a zone.
  static QDateTime wallClock(const QDateTime& instant);
};
