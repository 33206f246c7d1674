#pragma once

#include "MapDay.h"
#include "MapTripArchive.h"

#include <QDialog>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

// "行程档案": the library's multi-day trips with four totals, a note on days without GPS, one
// row per trip with its covers, place, dates and busiest day, and a way onto the map. Once
// shown it fetches cover photos per day from the service and looks up places still missing.
class MapTripArchiveSheet : public QDialog {
  Q_OBJECT
 public:
  MapTripArchiveSheet(MapTripArchive archive, qint64 mapDayCount, std::vector<MapDay> days,
                      QHash<QString, QString> dayPlaceNames, std::function<void(const MapDay&)> onSelectDay,
                      QWidget* parent = nullptr, QUrl baseUrl = {});

  // For tests and the QA probe.
  QStringList metricTexts() const;
  std::optional<QString> missingGpsNote() const;
  QString footerText() const;
  const std::vector<MapTripArchiveTrip>& shownTrips() const { return shown_; }
  const QMap<QString, QStringList>& coversByDate() const { return coversByDate_; }
  const QHash<QString, QString>& resolvedTripPlaces() const { return resolvedTripPlaces_; }
  bool loadFinished() const { return loadFinished_; }
  // The place badges of the rows, in row order.
  const QStringList& placeBadges() const { return placeBadges_; }
  void openOnMap(const QString& tripID);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  void rebuildRows();
  QWidget* tripRow(const MapTripArchiveTrip& trip);
  void startLoad();
  static QCoro::Task<> load(QPointer<MapTripArchiveSheet> self, QUrl url);

  MapTripArchive archive_;
  qint64 mapDayCount_;
  std::vector<MapDay> days_;
  QHash<QString, QString> dayPlaceNames_;
  std::function<void(const MapDay&)> onSelectDay_;
  QUrl baseUrl_;
  QMap<QString, QStringList> coversByDate_;
  QHash<QString, QString> resolvedTripPlaces_;
  std::vector<MapTripArchiveTrip> shown_;
  QWidget* body_ = nullptr;  // everything under the dialog, built again on an appearance switch
  QStringList metrics_;
  QStringList placeBadges_;
  std::optional<QString> note_;
  QString footer_;
  QVBoxLayout* rows_;
  bool loadStarted_ = false;
  bool loadFinished_ = false;
};
