// bin/map-studio-bench [rounds]: opens the studio over a day of 12 stops in Kyoto (photos written
// here, the offline base map, the gazetteer, the watercolour painting) and times the poster's build:
// until the poster is published and until the pass has read every photo; then times the 2x PNG
// export, and as its anchor `vips copy` writing the same pixels as a PNG, in the same run.
#include "mapstudio/MapHandDrawnStudioSheet.h"
#include "mapstudio/StudioPosterExport.h"
#include "mapstudio/StudioWalkerController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Writes twelve photos to a temporary folder, builds one day from them and opens a fresh studio
// sheet on that day each round. Signals from the sheet and its walker stop the clock, while a
// local event loop keeps the build running. The order within a round is fixed: the export follows
// the finished build, and the external copy reads the file the export has just written. Medians
// over the rounds are printed last.
constexpr double kKmPerDegree = 12742.0 * 3.141592653589793 / 360.0;

MapDay dayOfTwelveStops(const QString& folder) {
  MapDay day;
  day.id = QStringLiteral("2024-05-12");
  day.date = QDateTime(QDate(2024, 5, 12), QTime(0, 0));
  day.center = {35.0116, 135.7681};
  for (int i = 0; i < 12; ++i) {
    MapDayStop stop;
    stop.id = day.id + QStringLiteral("-stop-") + QString::number(i);
    // A grid of four rows and three columns. 0.6 km is about 0.0054 degrees of latitude; the same
    // divisor serves longitude, where 0.7 km comes to about 0.57 km on the ground at 35° N.
    stop.center = {35.0116 + (i % 4) * 0.6 / kKmPerDegree, 135.7681 + (i / 4) * 0.7 / kKmPerDegree};
    QImage photo(3000, 2000, QImage::Format_RGB32);
    photo.fill(QColor::fromHsv(i * 30 % 360, 120, 200));
    const QString path = folder + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
    photo.save(path, "JPEG", 85);
    MapPhotoPoint point;
    point.filePath = path;
    point.fileName = QFileInfo(path).fileName();
    point.latitude = stop.center.latitude;
    point.longitude = stop.center.longitude;
    stop.photos.push_back(point);
    stop.bestPhoto = point;
    // Stops are half an hour apart, from 08:00 for the first to 13:30 for the twelfth.
    stop.startDate = day.date->addSecs(8 * 3600 + i * 1800);
    day.photos.push_back(point);
    day.stops.push_back(stop);
  }
  day.bestPhoto = day.photos.front();
  return day;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // An even count takes the upper of the two middle values: 1, 2, 3, 4 gives 3.
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // atoi gives 0 for text that is not a number, which max raises to one round.
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
  QTemporaryDir dir;
  const MapDay day = dayOfTwelveStops(dir.path());
  std::vector<double> published, finished, exportMs, anchorMs;
  for (int round = 0; round < rounds; ++round) {
    MapHandDrawnStudioSheet sheet({day}, day, {});
    QElapsedTimer timer;
    double publishedAt = -1;
    QObject::connect(&sheet.walker(), &StudioWalkerController::changed, [&] {
      // The signal can fire repeatedly; only the first time a poster map is present counts.
      if (publishedAt < 0 && !sheet.state().poster.stylizedMap.isNull()) publishedAt = timer.nsecsElapsed() / 1e6;
    });
    QEventLoop loop;
    QObject::connect(&sheet, &MapHandDrawnStudioSheet::buildFinished, &loop, &QEventLoop::quit);
    timer.start();
    sheet.show();
    loop.exec();
    finished.push_back(timer.nsecsElapsed() / 1e6);
    published.push_back(publishedAt);

    const QString ours = dir.filePath(QStringLiteral("poster.png"));
    timer.restart();
    sheet.exportTo(ours);
    exportMs.push_back(timer.nsecsElapsed() / 1e6);
    const QString theirs = dir.filePath(QStringLiteral("anchor.png"));
    timer.restart();
    // execute() blocks until the process exits, so the anchor includes starting it and decoding
    // the input PNG.
    QProcess::execute(QStringLiteral("vips"), {QStringLiteral("copy"), ours, theirs});
    anchorMs.push_back(timer.nsecsElapsed() / 1e6);
    std::printf("round %d: published %.0f ms, pass %.0f ms, export %.0f ms, vips copy %.0f ms (%lld bytes)\n", round + 1,
                published.back(), finished.back(), exportMs.back(), anchorMs.back(),
                static_cast<long long>(QFile(ours).size()));
  }
  // The ratio's divisor is at least 1 ms, which keeps a near-zero anchor from inflating it.
  std::printf("median: poster published %.0f ms (target < 3000), pass with photos %.0f ms; export %.0f ms (target < 1000),"
              " anchor vips copy %.0f ms, ratio %.2f\n",
              median(published), median(finished), median(exportMs), median(anchorMs),
              median(exportMs) / std::max(1.0, median(anchorMs)));
  return 0;
}
