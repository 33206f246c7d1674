/*
 * Measures how windows sit on the screen: the main window first, then the settings window, a
 * confirmation box and a one-button alert opened over it in turn. For each one the frame, the
 * client area and whether the frame fits the available area go into the report, with a picture of
 * the whole screen. The windows are closed before the next is opened so that the pictures do not
 * mix. The available area is read once at the start and used for all of them. Sleeps leave the
 * window manager time to add or remove frames, and the main window is checked again after each.
 */
#include "FirstWindowQAProbe.h"

#include "NativeRootView.h"

#include "core/Clock.h"
#include "design/DSConfirmBox.h"
#include "onboarding/NativeSettingsView.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <chrono>

using namespace std::chrono_literals;

namespace {

QJsonArray rectJson(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// The screen as the window system shows it: frames, title bars and all.
void snapshotScreen(const QWidget& over, const QString& path) {
  // Falls back to the primary screen when the widget has none; with no screen at all, no file is
  // written.
  QScreen* screen = over.screen() ? over.screen() : QGuiApplication::primaryScreen();
  if (screen) screen->grabWindow(0).save(path, "PNG");
}

QJsonObject frameOf(const QWidget& w, const QRect& available) {
  // frameGeometry() includes the title bar and borders and geometry() leaves them out, so the two
  // rectangles together show the decoration's size. The fit is judged on the outer one: with an
  // available area of 1920 x 1040 at 0,0, a frame whose top is at -10 is not inside.
  const QRect frame = w.frameGeometry();
  return {{QStringLiteral("frame"), rectJson(frame)},
          {QStringLiteral("client"), rectJson(w.geometry())},
          {QStringLiteral("inside"), available.contains(frame)}};
}

}  // namespace

QCoro::Task<QJsonObject> FirstWindowQAProbe::run(QPointer<QWidget> window, QString outDir) {
  Clock& clock = Clock::system();
  const QDir out(outDir);
  // The window manager's frame may arrive a while after the window showed.
  co_await clock.sleep(1500ms);
  if (!window) co_return {};
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  // Without a screen the area is a null rectangle, which contains nothing, so "inside" comes out
  // false.
  const QRect available = screen ? screen->availableGeometry() : QRect();
  QJsonObject report{{QStringLiteral("screen"), screen ? rectJson(screen->geometry()) : QJsonArray()},
                     {QStringLiteral("available"), rectJson(available)},
                     {QStringLiteral("window"), frameOf(*window, available)}};
  snapshotScreen(*window, out.filePath(QStringLiteral("first_window.png")));

  // The settings window, centred over the main one.
  if (auto* root = window->findChild<NativeRootView*>()) emit root->settingsRequested();
  co_await clock.sleep(1500ms);
  if (!window) co_return report;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // The settings window is recognised by the settings view inside it, not by its title or class.
    if (!w->isVisible() || !w->findChild<NativeSettingsView*>()) continue;
    QJsonObject settings = frameOf(*w, available);
    // Zero in both values means exactly centred. A settings centre at 970,500 over a main centre
    // at 960,520 gives [10, -20]: 10 px to the right and 20 px up.
    const QPoint offset = w->frameGeometry().center() - window->frameGeometry().center();
    settings.insert(QStringLiteral("offset_from_centre"), QJsonArray{offset.x(), offset.y()});
    report.insert(QStringLiteral("settings"), settings);
    snapshotScreen(*window, out.filePath(QStringLiteral("first_window_settings.png")));
    w->close();
  }
  co_await clock.sleep(600ms);
  if (!window) co_return report;

  // A confirmation box with one of the program's longer titles.
  QPointer<QMessageBox> box = DSConfirmBox::make({.title = QStringLiteral("确认移入回收站？"),
                                                  .detail = QStringLiteral("将 3 张照片移入回收站，可从回收站恢复。"),
                                                  .action = QStringLiteral("移到回收站"),
                                                  .actionRole = QMessageBox::DestructiveRole},
                                                 window);
  // open() returns at once, whereas exec() would hold the coroutine here until someone answered
  // the box. The QPointer shows whether the box is still there after the sleep.
  box->open();
  co_await clock.sleep(1500ms);
  if (!window || !box) co_return report;
  QJsonObject confirm = frameOf(*box, available);
  // The width the title asks for is reported beside the frame, so the two can be compared to see
  // whether the title is cut off.
  confirm.insert(QStringLiteral("title_needs"), DSConfirmBox::titleBarWidth(box->windowTitle()));
  report.insert(QStringLiteral("confirm"), confirm);
  snapshotScreen(*window, out.filePath(QStringLiteral("first_window_confirm.png")));
  box->close();
  // Gives the closed box time to leave the screen before the alert is opened and photographed.
  co_await clock.sleep(600ms);
  if (!window) co_return report;

  // The scan alert's shape: a short title, one button, a short message.
  QPointer<QMessageBox> alert = DSConfirmBox::make({.title = QStringLiteral("扫描"),
                                                    .detail = QStringLiteral("扫描完成。"),
                                                    .action = QStringLiteral("好"),
                                                    .cancel = QString(),
                                                    .icon = QMessageBox::NoIcon},
                                                   window);
  alert->open();
  co_await clock.sleep(1500ms);
  if (!window || !alert) co_return report;
  // Measured as the box above was; with a short title and message it shows whether the title still
  // fits when the content asks for little width.
  QJsonObject scan = frameOf(*alert, available);
  scan.insert(QStringLiteral("title_needs"), DSConfirmBox::titleBarWidth(alert->windowTitle()));
  report.insert(QStringLiteral("scan_alert"), scan);
  snapshotScreen(*window, out.filePath(QStringLiteral("first_window_scan_alert.png")));
  alert->close();
  co_return report;
}
