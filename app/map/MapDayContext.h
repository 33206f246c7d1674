#pragma once

#include "MapDay.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class Clock;

// The day context of the photo map: each day's place name, looked up by reverse geocoding (the
// selected day, or the six newest days without one; one lookup at a time, 0.12 s apart, a day
// never asked twice at once), and the selected day's narrative request, held back until the
// selection has been still for 0.26 s so a burst of changes asks once. Time is the given clock's.
// Main thread.
class MapDayContext : public QObject {
  Q_OBJECT
 public:
  using Reverse = std::function<QCoro::Task<std::optional<QString>>(double latitude, double longitude)>;
  static constexpr int kNewestDays = 6;

  // reverse: the place name of a position (none when unknown); the core service's by default.
  explicit MapDayContext(QObject* parent = nullptr);
  MapDayContext(Reverse reverse, Clock& clock, QObject* parent = nullptr);
  ~MapDayContext() override;

  const QHash<QString, QString>& placeNames() const { return names_; }
  bool isGeocoding(const QString& dayID) const { return geocoding_.contains(dayID); }
  // Looks up the days that have no name yet: the selected one, else the newest six.
  void geocodeIfNeeded(const std::vector<MapDay>& days, const MapDay* selected);
  // Runs the request 0.26 s after the last call; a newer call replaces a pending one.
  void scheduleTripSummary(std::function<void()> request);
  bool isSummaryPending() const { return pending_ != 0; }
  // What a day's narrative is made from, so an unchanged request is not made again:
  // "v5|place|day id|photos|stops|start|end|best photo", the place "-" when unknown, the times in
  // seconds since 1970 as the shortest decimal that reads back the same, always with a fraction
  // ("0.0" when absent), the best photo's path "-" when it has none.
  static QString narrativeSignature(const MapDay& day, const std::optional<QString>& place);
  // Seconds as that signature writes them.
  static QString signatureSeconds(std::optional<double> seconds);

 signals:
  void placeNameResolved(const QString& dayID, const QString& name);

 private:
  struct Pending {
    QString dayID;
    MapCoordinate center;
  };
  QCoro::Task<> geocode(std::vector<Pending> days);
  QCoro::Task<> debounce(quint64 ticket);

  Reverse reverse_;
  Clock& clock_;
  QHash<QString, QString> names_;
  QSet<QString> geocoding_;
  std::function<void()> request_;
  quint64 pending_ = 0;  // the ticket of the waiting request; 0 for none
  quint64 nextTicket_ = 0;
};
