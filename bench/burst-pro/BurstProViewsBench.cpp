// Pro culling's views and portrait aid:
//  1. face and landmark detection of the portrait aid on a 24-megapixel frame (the Debian
//     portrait enlarged to 6000 pixels wide), a fresh cache each run, median of the runs;
//  2. moving the focus between the six tiles of the survey, each step redrawn on screen:
//     steps per second.
//
//   QT_QPA_PLATFORM=offscreen burst-pro-views-bench [runs] [steps]

#include "bursts/BurstProCullingSession.h"
#include "bursts/BurstProCullingView.h"
#include "bursts/BurstMediaResolutionCoordinator.h"
#include "bursts/NativeBurstsProStore.h"
#include "bursts/NativeBurstsStore.h"
#include "bursts/PortraitVisionCache.h"

#include "BurstProFixtures.h"
#include "EventLoop.h"
#include "FakeService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const int steps = argc > 2 ? std::atoi(argv[2]) : 600;

  QTemporaryDir dir;
  const QStringList frames = burstfixtures::writePortraitBurst(dir.path(), 1, {}, 6000);
  if (frames.isEmpty()) {
    std::fprintf(stderr, "no portrait at %s\n", qPrintable(burstfixtures::portraitSource()));
    return 1;
  }
  const QImage image(frames.front());
  std::vector<double> ms;
  int faces = 0;
  for (int i = 0; i < runs + 1; ++i) {
    PortraitVisionCache cache;
    QElapsedTimer timer;
    timer.start();
    const auto result = await(cache.analyze({frames.front(), image, image.width(), image.height(), true}));
    if (i > 0) ms.push_back(double(timer.nsecsElapsed()) / 1e6);  // the first run loads the model
    faces = result ? int(result->faces.size()) : 0;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("portrait aid, %dx%d frame: %d face(s), median %.0f ms (min %.0f, max %.0f) over %d runs\n",
              image.width(), image.height(), faces, ms[ms.size() / 2], ms.front(), ms.back(), runs);

  FakeService service;
  QJsonArray group;
  for (int i = 0; i < 8; ++i) {
    group.append(QJsonObject{{"file_path", QStringLiteral("/bench/IMG_%1.jpg").arg(i)}, {"recommend_keep", i == 0 ? 1 : 0}});
  }
  service.on("GET", "api/bursts", {.body = QJsonDocument(QJsonObject{{"burst_groups", QJsonArray{group}}}).toJson()});
  service.on("GET", "api/cache/revision-state", {.body = R"({"db_revision": 1})"});
  NativeBurstsStore store(service.baseUrl());
  await(store.loadLibraryBursts(true));
  NativeBurstsProStore proStore(store);
  BurstProCullingSession session;
  BurstMediaResolutionCoordinator resolver;
  BurstProCullingView view(store, proStore, session, &resolver);
  session.enterPro(proStore);
  view.resize(1600, 1000);
  view.show();
  const BurstSequenceGroup g = store.groups().front();
  session.setLayout(BurstProLayoutMode::survey, g);
  view.refreshNow();
  const QStringList pool = session.surveyPaths();
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < steps; ++i) {
    session.focus(pool[i % pool.size()], g);
    view.refreshNow();
    // Rendered in full each step (grab paints the whole tree), a harder test than a repaint.
    (void)view.grab();
  }
  const double seconds = double(timer.nsecsElapsed()) / 1e9;
  std::printf("survey focus steps: %d in %.2f s, %.0f per second (%d tiles)\n", steps, seconds, steps / seconds,
              int(pool.size()));
  return 0;
}
