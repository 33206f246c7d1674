// Times PortfolioLayout::makePages over a book of mixed shapes (landscape, portrait, square,
// panorama, a photo without a size) in each direction, first run (fonts cold) apart from the
// median of the rounds after it. Target: the three directions together under 100 ms.
#include "portfoliobook/PortfolioLayoutEngine.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The same count and direction give the same spec, with no clock or random number involved. The
// byte comparison in main depends on that.
PortfolioBookSpec bookOf(int count, LayoutDirection direction) {
  // Picked by i % 6, so six works in a row cover each shape, including a one-pixel sliver and a
  // work with no size.
  static const int sizes[][2] = {{6000, 4000}, {4000, 6000}, {3000, 3000}, {8000, 2000}, {1, 4000}, {0, 0}};
  std::vector<PortfolioWork> works;
  for (int i = 0; i < count; ++i) {
    PortfolioWork w;
    w.id = QStringLiteral("/home/user/Pictures/2024/旅行/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
    w.path = w.id;
    w.order = i;
    w.isCover = i == 0;
    w.title = QStringLiteral("IMG_%1").arg(i);
    w.pixelWidth = sizes[i % 6][0];
    w.pixelHeight = sizes[i % 6][1];
    // Works 0, 3, 6 and so on stay without capture data, so pages are laid out both with and
    // without it.
    if (i % 3) {
      w.captureISO = QStringLiteral("2024-08-03T07:41:09");
      w.focalMM = 23 + i % 50;
      w.aperture = 2.8;
      w.iso = 100 * (1 + i % 8);
      w.camera = QStringLiteral("X-T5");
      w.lens = QStringLiteral("XF23mmF1.4 R LM WR");
      w.place = QStringLiteral("杭州 · 西湖");
    }
    works.push_back(std::move(w));
  }
  // The last argument is the count plus 8, held between 12 and 64: 2 works give 12, 20 give 28 and
  // 200 give 64.
  return PortfolioBookSpec::make(QStringLiteral("山水之间：一个夏天的河谷与林下"), QStringLiteral("A quiet summer by the river"),
                                 QStringLiteral("林岚"), QStringLiteral("Hangzhou"), QStringLiteral("2024 夏"),
                                 {210, 260, 3, 300}, direction, BackgroundMode::colorField, 0.5, std::move(works),
                                 std::clamp(count + 8, 12, 64));
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 200;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 30;
  const LayoutDirection directions[] = {LayoutDirection::whitespace, LayoutDirection::cinematic,
                                        LayoutDirection::editorial};
  std::vector<double> totals;
  std::vector<std::vector<double>> each(3);
  double first = 0;
  bool identical = true;
  // Runs one round more than asked, since round 0 is the cold one. With 0 rounds the medians print
  // as 0.0.
  for (int round = 0; round <= rounds; ++round) {
    double total = 0;
    for (int d = 0; d < 3; ++d) {
      // Built before the timer starts, so making the spec isn't part of the layout time.
      const PortfolioBookSpec spec = bookOf(count, directions[d]);
      QElapsedTimer timer;
      timer.start();
      const std::vector<PortfolioPage> pages = PortfolioLayout::makePages(spec);
      const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
      total += ms;
      if (round > 0) each[static_cast<size_t>(d)].push_back(ms);
      // The first two rounds are encoded and compared for each direction, after the time has been
      // taken. The static vector carries the files of round 0 over to round 1, and the fixed date
      // string keeps the time of day out of the bytes.
      if (round < 2) {
        static std::vector<QByteArray> firstFiles(3);
        const QByteArray file = BookFile::encode({spec, pages, QStringLiteral("2025-03-01T08:15:30Z")});
        if (round == 0) firstFiles[static_cast<size_t>(d)] = file;
        else identical = identical && file == firstFiles[static_cast<size_t>(d)];
      }
    }
    if (round == 0) first = total;
    else totals.push_back(total);
  }
  // Sorts its own copy. An even number of values gives the upper of the middle two: 30 values take
  // index 15.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  // With 30 values this takes index 27, leaving two slower rounds above it.
  auto p90 = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, v.size() * 9 / 10)];
  };
  std::printf("%d works, %d rounds\n", count, rounds);
  std::printf("first run, three directions: %.1f ms\n", first);
  for (int d = 0; d < 3; ++d)
    std::printf("  %-10s median %.1f ms\n", qPrintable(rawValue(directions[d])), median(each[static_cast<size_t>(d)]));
  std::printf("three directions: median %.1f ms, p90 %.1f ms (target < 100 ms)\n", median(totals), p90(totals));
  std::printf("book.json byte-identical across runs: %s\n", identical ? "yes" : "NO");
  // The exit code reports the byte comparison alone; missing the time target changes just the
  // printed figures.
  return identical ? 0 : 1;
}
