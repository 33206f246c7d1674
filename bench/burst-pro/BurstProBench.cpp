// Pro culling figures, on generated 24-megapixel frames (6000 × 4000):
//  1. full-resolution decode of a JPEG beside `vips copy` of the same file into a memory
//     file system, and of a DNG beside `dcraw_emu` at the same settings (camera white
//     balance, AHD, 8-bit sRGB), alternating, median of the runs;
//  2. zoom and pan of two synced panes showing two 24-MP originals: a display-link driven
//     animation measured with the frame recorder, and the paint time of one frame;
//  3. the full-resolution cache's bytes while two panes step through 100 frames.
//
//   QT_QPA_PLATFORM=offscreen burst-pro-bench [runs] [frames]

#include "bursts/BurstProFullResCache.h"
#include "bursts/BurstProOriginalDecoder.h"
#include "bursts/BurstSyncedImageCanvas.h"
#include "design/DisplayLink.h"
#include "shell/FrameIntervalRecorder.h"

#include "BurstProFixtures.h"
#include "EventLoop.h"
#include "ProcessStatus.h"
#include "BurstProTestWindow.h"
#include "FakeBurstProStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Takes its own copy, so sorting leaves the caller's run order alone. It needs at least one value;
// with an even count it returns the upper of the middle two, so four timings give the third
// smallest.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Wall time in milliseconds from launch to exit, process start-up included. A program that cannot
// start, runs past ten minutes or exits non-zero gives NAN and its error output on stderr.
double timedProcess(const QString& program, const QStringList& arguments) {
  QProcess process;
  // dcraw_emu is asked to write its image to standard output; sending that to the null device
  // keeps the pixels from being piped into and buffered by this process.
  process.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer timer;
  timer.start();
  process.start(program, arguments);
  if (!process.waitForFinished(600000) || process.exitCode() != 0) {
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
    return NAN;
  }
  return timer.nsecsElapsed() / 1e6;
}

// Times one decode in this process. The clock is read before the result is checked, and a result
// that is not the full-resolution original gives NAN, so a smaller image never counts as a fast
// decode.
double timedDecode(const QString& path) {
  QElapsedTimer timer;
  timer.start();
  const auto decoded = BurstProOriginalDecoder::decode(path);
  const double ms = timer.nsecsElapsed() / 1e6;
  if (!decoded || !decoded->isOriginalFullResolution) {
    std::fprintf(stderr, "decode of %s failed\n", qPrintable(path));
    return NAN;
  }
  return ms;
}

void decodeFigures(const QString& dir, const QString& memoryDir, int runs) {
  const QString jpeg = dir + "/frame.jpg";
  const QString dng = dir + "/frame.dng";
  const QString tiny = dir + "/tiny.jpg";
  burstfixtures::writeSceneJpeg(jpeg, 6000, 4000);
  burstfixtures::writeSceneDng(dng, 6000, 4000);
  // An 8 × 8 frame leaves vips almost no pixels to copy, so timing it measures the command's
  // start-up.
  burstfixtures::writeSceneJpeg(tiny, 8, 8);
  const QString copyOut = memoryDir + "/copy.v";
  std::vector<double> ours, vips, vipsStart, oursRaw, dcraw;
  // Warm the page cache and the libraries once.
  timedDecode(jpeg);
  timedProcess("vips", {"copy", jpeg, copyOut});
  // The programs take turns within each run, so a change in machine load falls on all of them and
  // not on one side of the ratio.
  for (int run = 0; run < runs; ++run) {
    ours.push_back(timedDecode(jpeg));
    vips.push_back(timedProcess("vips", {"copy", jpeg, copyOut}));
    vipsStart.push_back(timedProcess("vips", {"copy", tiny, copyOut}));
  }
  for (int run = 0; run < runs; ++run) {
    dcraw.push_back(timedProcess("dcraw_emu", {"-w", "-q", "3", "-Z", "-", dng}));
    oursRaw.push_back(timedDecode(dng));
  }
  QFile::remove(copyOut);
  // Our decode has no process to start, so the second ratio takes start-up off. With a decode of
  // 300 ms, a copy of 200 ms and a start-up of 50 ms, the ratios are 1.50 and 300 / 150 = 2.00.
  const double vipsWork = median(vips) - median(vipsStart);
  std::printf("JPEG 6000x4000: decode %.0f ms; vips copy %.0f ms (of which %.0f ms start-up of the command) -> "
              "ratio %.2f (%.2f against the copy's work alone)\n",
              median(ours), median(vips), median(vipsStart), median(ours) / median(vips), median(ours) / vipsWork);
  std::printf("DNG 6000x4000: decode %.0f ms; dcraw_emu -w -q 3 %.0f ms -> ratio %.2f\n", median(oursRaw), median(dcraw),
              median(oursRaw) / median(dcraw));
}

void panFigures(const QString& dir) {
  const QString left = dir + "/left.jpg";
  const QString right = dir + "/right.jpg";
  burstfixtures::writeSceneJpeg(left, 6000, 4000, 1, 1);
  burstfixtures::writeSceneJpeg(right, 6000, 4000, 1, 2);
  FakeBurstProStore store;
  BurstProFullResCache cache(2);
  BurstProTestWindow window(store, 2, nullptr, &cache);
  window.resize(1600, 900);
  window.show();
  // Straight into detail: both panes decode their originals.
  BurstSyncedImageCanvas& pane = window.pane(0);
  window.session().updateZoom(1.06, {6000, 4000}, pane.size(), 1);
  window.showFile(0, left);
  window.showFile(1, right);
  // Both badges must report the original before timing starts; otherwise the figures would
  // describe panes still waiting for their pixels.
  if (!runUntil([&] { return window.badge(0).startsWith("原片") && window.badge(1).startsWith("原片"); })) {
    std::fprintf(stderr, "the originals did not load\n");
    return;
  }
  // Gives both panes up to 5 s to have mip levels, so that building them stays out of the paint
  // times. Running out of time does not stop the measurement.
  runUntil([&] { return window.pane(0).mipLevels() > 0 && window.pane(1).mipLevels() > 0; }, 5s);
  const QSizeF image(6000, 4000);
  // Zoom at which one image pixel covers one point of the pane's width: a pane 800 wide gives 7.5,
  // so the cycle peaks at 11.25.
  const double oneToOne = 6000.0 / pane.width();
  // One cycle: zoom from just past fit to 1.5 × one-to-one and back, the focus circling.
  const auto apply = [&](double t) {
    // The exponent swings between 0 and 1, so zoom changes by equal factors instead of equal
    // amounts. With a peak of 11.25, t = 0 gives 1.06, a quarter cycle about 3.45 and t = π the
    // peak.
    const double zoom = 1.06 * std::pow(oneToOne * 1.5 / 1.06, 0.5 - 0.5 * std::cos(t));
    window.session().updateZoom(zoom, image, pane.size(), 1);
    // The factor 1.3 keeps the focus out of step with the zoom, so cycles pair different places
    // with each zoom level. Both coordinates stay within 0.2 to 0.8.
    window.session().updateNormalizedFocus({0.5 + 0.3 * std::cos(t * 1.3), 0.5 + 0.3 * std::sin(t * 1.3)});
  };

  // Paint time of one frame: both panes, unpaced.
  std::vector<double> paint;
  for (int frame = 0; frame < 600; ++frame) {
    apply(frame * 0.02);
    QElapsedTimer timer;
    timer.start();
    // repaint() paints before it returns, so the timer covers the work; update() would only queue
    // it.
    window.repaint();
    paint.push_back(timer.nsecsElapsed() / 1e6);
  }
  // Sorting lets the percentiles be read by index: of 600 frames, p50 is entry 300 and p95 entry
  // 570.
  std::sort(paint.begin(), paint.end());
  const double mean = std::accumulate(paint.begin(), paint.end(), 0.0) / double(paint.size());
  std::printf("two panes, zoom %.2f..%.2f with panning, 600 frames: paint mean %.2f ms (%.0f fps), p50 %.2f, p95 %.2f, "
              "max %.2f ms\n",
              1.06, oneToOne * 1.5, mean, 1000 / mean, paint[paint.size() / 2], paint[paint.size() * 95 / 100],
              paint.back());

  // The same animation driven by the display link for 6 s, recorded.
  FrameIntervalRecorder recorder(&window);
  DisplayLink link;
  QElapsedTimer clock;
  clock.start();
  QObject::connect(&link, &DisplayLink::tick, &window, [&] {
    // Position follows the clock, not a tick count, so a late frame makes a bigger jump and the
    // motion keeps its speed. Six seconds reach t = 7.2, just over one zoom cycle.
    apply(clock.elapsed() / 1000.0 * 1.2);
    window.repaint();
  });
  recorder.start();
  link.resume();
  runFor(6s);
  link.pause();
  const QJsonObject summary = recorder.stopAndSummarize();
  std::printf("display-link animation, 6 s: %s\n", QJsonDocument(summary).toJson(QJsonDocument::Compact).constData());
}

void memoryFigures(const QString& dir, int frames) {
  QStringList files;
  for (int i = 0; i < 12; ++i) {
    files << QString("%1/burst_%2.jpg").arg(dir).arg(i);
    burstfixtures::writeSceneJpeg(files.back(), 6000, 4000, 1, i);
  }
  FakeBurstProStore store;
  BurstProFullResCache& cache = BurstProFullResCache::shared();
  BurstProTestWindow window(store, 2, nullptr, &cache);
  window.resize(1600, 900);
  window.show();
  window.session().updateZoom(1.06, {6000, 4000}, window.pane(0).size(), 1);
  // Baseline taken with the window up but before it is given any frame.
  const long before = processStatusKiB("VmRSS:");
  qint64 largest = 0;
  QElapsedTimer timer;
  timer.start();
  // The reference stays; the candidate steps forward through the burst.
  window.showFile(0, files[0]);
  for (int step = 1; step <= frames; ++step) {
    // Cycles through the eleven files after the reference: step 11 shows files[11] and step 12
    // returns to files[1].
    const QString candidate = files[1 + (step - 1) % (files.size() - 1)];
    window.showFile(1, candidate);
    // The path is compared too, because the pane may still hold the previous candidate, itself at
    // full resolution.
    runUntil([&] {
      const auto& decoded = window.pane(1).decoded();
      return decoded && decoded->isOriginalFullResolution && decoded->path == candidate;
    }, 600s);
    largest = std::max(largest, cache.totalBytes());
  }
  // VmHWM is the peak of the whole process, so it also covers the decode and pan figures that ran
  // earlier.
  std::printf("%d frames stepped in %.1f s: cache at most %.0f MiB (budget %lld MiB, %d entries); RSS before %ld MiB, "
              "after %ld MiB, peak %ld MiB\n",
              frames, timer.elapsed() / 1000.0, largest / 1048576.0, BurstProFullResCache::kSharedByteBudget / 1048576,
              cache.maxEntries(), before / 1024, processStatusKiB("VmRSS:") / 1024, processStatusKiB("VmHWM:") / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin when constructed. A platform
  // already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const int frames = argc > 2 ? std::atoi(argv[2]) : 100;
  QTemporaryDir dir;
  QTemporaryDir memory(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/burst-pro-XXXXXX") : QString());
  std::printf("decode threads: %d at once; cache budget %lld MiB; pixel ceiling %lld Mpx\n",
              BurstProOriginalDecoder::kMaxConcurrentDecodes, BurstProFullResCache::kSharedByteBudget / 1048576,
              BurstProOriginalDecoder::kMaxDecodedPixels / 1048576);
  decodeFigures(dir.path(), memory.path(), runs);
  panFigures(dir.path());
  memoryFigures(dir.path(), frames);
  return 0;
}
