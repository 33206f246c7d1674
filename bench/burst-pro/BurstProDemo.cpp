// A window of two synced pro culling panes over real files, served by a real orvane-core on a
// free port with its data in a temporary home. Without files it writes its own: a 6000 × 4000
// JPEG, a 6000 × 4000 DNG whose sensor samples the same kind of picture, and a JPEG cut off
// half way. Double click: fit / 1:1; Ctrl+wheel or a pinch: zoom; drag: pan; keys 1, 2, 3 put
// the JPEG, the DNG or the cut-off file in the left pane.
//
//   burst-pro-demo [--jpeg FILE] [--dng FILE] [--corrupt FILE] [--check SNAPSHOT_DIR]
//
// --check runs the steps by itself (fit, zoom past 1.05, a drag, the cut-off file, an offline
// and a waiting pane), writes a snapshot of each, prints what the badges read and exits
// non-zero when one is wrong.

#include "bursts/BurstSyncedImageCanvas.h"

#include "BurstProFixtures.h"
#include "BurstProTestWindow.h"
#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "FakeBurstProStore.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QShortcut>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>

using namespace std::chrono_literals;

int main(int argc, char** argv) {
  // The service's index and the thumbnails live in a home of their own.
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  for (const char* xdg : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    qputenv(xdg, (home.path() + "/" + xdg).toUtf8());
  }
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOptions({{"jpeg", "A rendered frame.", "file"},
                     {"dng", "A RAW frame.", "file"},
                     {"corrupt", "A file whose original does not decode.", "file"},
                     {"check", "Run the steps, write snapshots into the folder and exit.", "folder"}});
  parser.addHelpOption();
  parser.process(app);

  QTemporaryDir frames;
  QString jpeg = parser.value("jpeg");
  QString dng = parser.value("dng");
  QString corrupt = parser.value("corrupt");
  if (jpeg.isEmpty()) {
    jpeg = frames.filePath("DSC_0001.JPG");
    burstfixtures::writeSceneJpeg(jpeg, 6000, 4000);
  }
  if (dng.isEmpty()) {
    dng = frames.filePath("DSC_0002.DNG");
    burstfixtures::writeSceneDng(dng, 6000, 4000, 3);
  }
  if (corrupt.isEmpty()) {
    corrupt = frames.filePath("DSC_0003.JPG");
    burstfixtures::writeTruncatedCopy(jpeg, corrupt, 0.5);
  }

  CoreServiceProcess service;
  if (!service.start()) {
    std::fprintf(stderr, "orvane-core did not start: %s\n", qPrintable(service.output()));
    return 1;
  }
  QStringList folders;
  for (const QString& file : {jpeg, dng, corrupt}) folders << QFileInfo(file).absolutePath();
  folders.removeDuplicates();
  for (const QString& folder : folders) {
    if (!service.scanFolder(folder)) std::fprintf(stderr, "scanning %s failed\n", qPrintable(folder));
  }

  FakeBurstProStore store({}, service.baseUrl());
  QWidget shell;
  shell.setWindowTitle(QStringLiteral("连拍专业选片 · 同步画布"));
  auto* column = new QVBoxLayout(&shell);
  auto* window = new BurstProTestWindow(store, 2, nullptr, nullptr, &shell);
  auto* hint = new QLabel(QStringLiteral("双击：适合 / 1:1 · Ctrl+滚轮或捏合：缩放 · 拖动：平移 · 1 / 2 / 3：左侧换为 JPEG / DNG / 损坏文件"));
  column->addWidget(window, 1);
  column->addWidget(hint);
  shell.resize(1400, 820);
  shell.show();
  window->showFile(0, jpeg);
  window->showFile(1, dng);
  const QStringList choices = {jpeg, dng, corrupt};
  for (int i = 0; i < 3; ++i) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_1 + i), &shell);
    QObject::connect(shortcut, &QShortcut::activated, window, [window, file = choices[i]] { window->showFile(0, file); });
  }
  if (!parser.isSet("check")) return app.exec();

  // The steps of the check, each with its snapshot.
  const QDir out(parser.value("check"));
  QDir().mkpath(out.path());
  int failures = 0;
  const auto step = [&](const char* name, const QString& left, const QString& right) {
    const bool ok = runUntil([&] { return window->badge(0) == left && window->badge(1) == right; }, 120s);
    shell.grab().save(out.filePath(QString("%1.png").arg(name)));
    std::printf("%-8s left: %-24s right: %-24s %s\n", name, qPrintable(window->badge(0)), qPrintable(window->badge(1)),
                ok ? "ok" : "WRONG");
    failures += ok ? 0 : 1;
  };
  BurstSyncedImageCanvas& left = window->pane(0);
  step("fit", "预览 100% · 1200×800", "预览 100% · 1200×800");
  window->session().updateZoom(1.06, {6000, 4000}, left.size(), left.devicePixelRatioF());
  step("zoomed", "原片 1:1 · 6000×4000", "原片 1:1 · 6000×4000");
  window->session().updateZoom(4, {6000, 4000}, left.size(), left.devicePixelRatioF());
  const QPointF from = QRectF(left.rect()).center();
  for (int i = 0; i <= 5; ++i) {
    const QPointF at = from + QPointF(40 * i, 25 * i);
    const QEvent::Type type = i == 0 ? QEvent::MouseButtonPress : QEvent::MouseMove;
    QMouseEvent event(type, at, left.mapToGlobal(at), i == 0 ? Qt::LeftButton : Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&left, &event);
  }
  QMouseEvent release(QEvent::MouseButtonRelease, from, left.mapToGlobal(from), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&left, &release);
  const QPointF focus = window->session().viewport().normalizedFocus;
  const bool synced = window->pane(0).viewport() == window->pane(1).viewport();
  std::printf("panned   focus (%.3f, %.3f), both panes %s\n", focus.x(), focus.y(), synced ? "in sync" : "NOT IN SYNC");
  failures += synced && focus.x() < 0.5 ? 0 : 1;
  step("panned", "原片 1:1 · 6000×4000", "原片 1:1 · 6000×4000");
  window->showFile(0, corrupt);
  step("corrupt", "预览 100% · 2400×1600", "原片 1:1 · 6000×4000");
  // The two waiting states: an offline frame, and one whose file is still being checked.
  window->pane(0).setAvailability(BurstMediaAvailability::unavailable(QStringLiteral("原文件离线或不可读")));
  window->pane(1).setAvailability(BurstMediaAvailability::resolving());
  step("states", "", "");
  return failures == 0 ? 0 : 1;
}
