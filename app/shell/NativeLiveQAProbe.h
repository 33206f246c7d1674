#pragma once

#include "core/NativeTab.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class NativeEngine;

// An opt-in self-test: when "ORVANE_QA_OUT" names a folder, the program waits for its core
// service, then drives its own main window (a hover sweep over the sidebar's dock list, a
// timed switch to every workspace with a snapshot after each, the map and duplicates QA
// requests, scroll benchmarks, a second round of switches) and writes "qa_report.json" and
// the PNG snapshots there. It quits afterwards when "ORVANE_QA_AUTOQUIT" is exactly "1".
// Workspaces are reached only through the notifications the menus use.
class NativeLiveQAProbe {
 public:
  // Runs the suite once per process; returns at once.
  static void startIfRequested(NativeEngine& engine);
  static bool hasStarted();
  static bool autoQuitRequested();

  // The first visible window wider than 600, else the first window, else none.
  static QWidget* chooseWindow(const QList<QWidget*>& windows);
  // The first widget of type T in pre-order that is not hidden itself or through an ancestor.
  template <class T>
  static T* findFirstView(QWidget* root) {
    if (!root || root->isHidden()) return nullptr;
    if (auto* hit = qobject_cast<T*>(root)) return hit;
    for (QObject* child : root->children()) {
      auto* widget = qobject_cast<QWidget*>(child);
      if (!widget || widget->isWindow()) continue;
      if (T* hit = findFirstView<T>(widget)) return hit;
    }
    return nullptr;
  }
  // Writes the window's content as a PNG; nothing for a window of 10 pixels or less.
  static void captureWindowSnapshot(QWidget* window, const QString& path);

  // Rounds that ORVANE_QA_ONLY runs alone too.
  // Snapshots of the operation history sheet and the task center popover, on the way undoing the
  // newest record through the sheet (and once more through its store) and stopping a scan of
  // ~/Pictures/QA-Large from the popover, when that folder exists; what each step showed.
  static QCoro::Task<QJsonObject> captureHistoryAndTasks(QWidget* window, QString outDir);
  // The task center's row of the last portfolio export: finished, run again from its "重试",
  // stopped from its "停止"; a snapshot and the row's texts at each step.
  static QCoro::Task<QJsonObject> capturePortfolioTask(QWidget* window, QString outDir);
  // The capture-time sheet over the gallery's first twenty stacks, as a user opens it from the
  // footer: snapshots with the offset set, with its seven-sample preview, after the apply with
  // its result panel and after its own undo; what each step showed.
  static QCoro::Task<QJsonObject> captureTimeEdit(QWidget* window, QString outDir);

 private:
  static QCoro::Task<> startSequence(NativeEngine* engine, QString outDir);
  static QCoro::Task<> runFullSuite(QString outDir);
  static QCoro::Task<double> measureTabSwitch(NativeTab tab, QWidget* window);
  static QCoro::Task<QJsonObject> measureDockSweep(QWidget* window, QString outDir);
  // Opens the photo preview from the grid (on a RAW twin when there is one), snapshots it, its
  // comparison and its 200 % zoom, steps through 200 stacks under the frame recorder, closes it.
  static QCoro::Task<QJsonObject> measurePreview(QWidget* window, QString outDir);
  // The first-run guide, when it is up: the screen with it alone, a snapshot of each page, then
  // skipped; whether it showed, what else was on screen, how many pages were taken and whether
  // it closed.
  static QCoro::Task<QJsonObject> captureOnboarding(QString outDir);
  // The tour the guide leads to (the photo library's): its first two steps snapshotted, the
  // second left by a click in its spotlight; then every tour counts as seen, so the later
  // rounds see the workspaces bare.
  static QCoro::Task<QJsonObject> captureTour(QWidget* window, QString outDir);
  // The settings window, opened as the toolbar opens it: a snapshot of each tab and of a
  // cull key being recorded; which tabs were taken.
  static QCoro::Task<QJsonObject> captureSettings(QWidget* window, QString outDir);
  // A search in the gallery and batch selection over its result, each snapshotted; the search
  // is cleared after.
  static QCoro::Task<> captureSearchAndBatch(QWidget* window, QString outDir);
  // The gallery of an empty library, then a scan of ~/Pictures/QA: how long its message took,
  // whether the alert blocked the window; snapshots of the empty gallery, the alert and the
  // gallery filling behind it.
  static QCoro::Task<QJsonObject> captureFirstStart(QWidget* window, QString outDir);
  // The yearbook: the pointer swept over the astrolabe's arcs under the frame recorder, a
  // click on the second arc, the camera dimension, each snapshotted, and its poster rendered
  // into the output folder.
  static QCoro::Task<QJsonObject> measureLumenAtlas(QWidget* window, QString outDir);
};
