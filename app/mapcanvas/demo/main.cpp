// orvane-mapdemo                          the map canvas in a window
// orvane-mapdemo --snapshot LAT,LON,ALT OUT.png [WxH] [--dark]
//                                         renders a region of the base map to a file and quits
// orvane-mapdemo --screenshot OUT.png [--camera LAT,LON,ALT] [--dark]
//                                         grabs the window once the map has fully rendered

#include "MapDemoWindow.h"

#include "mapcanvas/MapSnapshotter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

using namespace mapcanvas;

namespace {

std::optional<Camera> parseCamera(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 3) return std::nullopt;
  bool a = false, b = false, c = false;
  const Camera camera{{parts[0].toDouble(&a), parts[1].toDouble(&b)}, parts[2].toDouble(&c)};
  if (!a || !b || !c || !camera.center.isValid() || !(camera.altitude > 0)) return std::nullopt;
  return camera;
}

int usage() {
  std::fprintf(stderr, "usage: orvane-mapdemo [--snapshot LAT,LON,ALT OUT.png [WxH] | --screenshot OUT.png "
                       "[--camera LAT,LON,ALT]] [--dark]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  const bool dark = args.removeAll(QStringLiteral("--dark")) > 0;

  if (!args.isEmpty() && args.front() == QStringLiteral("--snapshot")) {
    if (args.size() < 3) return usage();
    const auto camera = parseCamera(args[1]);
    if (!camera) return usage();
    SnapshotOptions options;
    options.camera = *camera;
    options.dark = dark;
    options.size = QSize(1200, 800);
    if (args.size() > 3) {
      const QStringList wh = args[3].split(QLatin1Char('x'));
      if (wh.size() == 2) options.size = QSize(wh[0].toInt(), wh[1].toInt());
    }
    MapSnapshotter snapshotter(options);
    QElapsedTimer timer;
    timer.start();
    const MapSnapshot shot = QCoro::waitFor(snapshotter.start());
    const bool saved = shot.image().save(args[2]);
    std::printf("snapshot %dx%d in %lld ms%s%s\n", shot.image().width(), shot.image().height(),
                static_cast<long long>(timer.elapsed()), shot.error().isEmpty() ? "" : ": ",
                qPrintable(shot.error()));
    return saved ? 0 : 1;
  }

  MapDemoWindow window;
  window.resize(1460, 860);
  window.setDark(dark);
  if (!args.isEmpty() && args.front() == QStringLiteral("--screenshot")) {
    if (args.size() < 2) return usage();
    const QString out = args[1];
    if (const int at = int(args.indexOf(QStringLiteral("--camera"))); at > 0 && at + 1 < args.size()) {
      const auto camera = parseCamera(args[at + 1]);
      if (!camera) return usage();
      window.map().setCamera(*camera, false);
    }
    window.show();
    QElapsedTimer waited;
    waited.start();
    // Settles once the map reports a full render (and the pins have clustered), or after 10 s.
    while (!window.takeFullRender() && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    window.grab().save(out);
    return 0;
  }
  window.show();
  return app.exec();
}
