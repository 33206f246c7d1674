/*
 * Drives the live settings window and gallery through one coroutine, collecting outcomes in a JSON
 * report and snapshots in the output directory. The stages build on each other: the application
 * added in the settings is later looked up by name among the wheel's tiles, and each further
 * action opens a wheel of its own. What the launched applications received comes back through a
 * record file, which is polled. If a widget is missing, the run ends early, with an error object
 * until the settings window is found and with the report so far after that.
 */
#include "LauncherQAProbe.h"

#include "NativeLiveQAProbe.h"
#include "NativeRootView.h"

#include "core/Clock.h"
#include "gallery/GalleryCollectionView.h"
#include "gallery/NativeGalleryView.h"
#include "launcher/NativeAppLauncherStore.h"
#include "launcher/NativeAppWheelOverlay.h"
#include "launcher/WheelFocusVeil.h"
#include "onboarding/NativeSettingsView.h"
#include "onboarding/SettingsShortcutsPage.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWindow>

using namespace std::chrono_literals;

namespace {

QString path(const QString& outDir, const QString& name) { return QDir(outDir).filePath(name); }

// The lines the fake applications wrote: "<role> <file>".
QStringList records() {
  // A file that cannot be opened yields an empty list, so the polling loops simply see no record
  // yet.
  QFile file(qEnvironmentVariable("ORVANE_QA_APP_RECORD"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// sendEvent() delivers at once, so the widget's handlers have run when this returns. `at` is in
// the widget's own coordinates.
void click(QWidget* widget, QPointF at) {
  const QPointF global = widget->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

// Depth first, by exact text; an entry that opens a submenu is compared by its own title before
// its contents are searched. Null when nothing matches.
QAction* findAction(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions()) {
    if (action->text() == text) return action;
    if (action->menu()) {
      if (QAction* inner = findAction(action->menu(), text)) return inner;
    }
  }
  return nullptr;
}

}  // namespace

QCoro::Task<QJsonObject> LauncherQAProbe::run(QWidget* target, QString outDir) {
  // Widgets may be destroyed while a sleep lets the event loop run. A QPointer then turns null,
  // which is what the checks after the waits look for.
  QPointer<QWidget> window(target);
  Clock& clock = Clock::system();
  QJsonObject report;
  const auto snap = [&](QWidget* w, const QString& name) {
    if (w) NativeLiveQAProbe::captureWindowSnapshot(w, path(outDir, name));
  };
  const QString fakeApp = qEnvironmentVariable("ORVANE_QA_FAKE_APP");
  if (!window || fakeApp.isEmpty()) co_return QJsonObject{{QStringLiteral("error"), QStringLiteral("no fake application")}};
  NativeAppLauncherStore& launcher = NativeAppLauncherStore::shared();
  // Waits at most 100 times 100 ms, ten seconds. The round goes on even if the store is still not
  // loaded; the report says which it was.
  for (int i = 0; i < 100 && !launcher.loaded(); ++i) co_await clock.sleep(100ms);
  report.insert(QStringLiteral("launcher_loaded"), launcher.loaded());

  // The quick application, added in the settings' shortcuts section.
  auto* root = NativeLiveQAProbe::findFirstView<NativeRootView>(window);
  if (!root) co_return QJsonObject{{QStringLiteral("error"), QStringLiteral("no root view")}};
  emit root->settingsRequested();
  QPointer<NativeSettingsView> settings;
  // The settings are searched for among the visible top-level windows, for up to five seconds,
  // because they open in a window apart from the target.
  for (int i = 0; i < 50 && !settings; ++i) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!settings && w->isVisible()) settings = NativeLiveQAProbe::findFirstView<NativeSettingsView>(w);
    }
    if (!settings) co_await clock.sleep(100ms);
  }
  if (!settings) co_return QJsonObject{{QStringLiteral("error"), QStringLiteral("no settings window")}};
  settings->selectTab(SettingsTab::shortcuts);
  co_await clock.sleep(800ms);
  if (!settings) co_return report;
  SettingsShortcutsPage::addApplication(settings->model(), launcher, fakeApp);
  // The other viewer leaves the quick applications, so the wheel offers it under 更多操作.
  for (const NativeLauncherApp& app : std::vector<NativeLauncherApp>(launcher.apps())) {
    // The loop runs over a copy of the list, so removing an entry from the store cannot disturb
    // the iteration.
    if (app.name == QStringLiteral("QA Other Viewer")) SettingsShortcutsPage::removeApplication(launcher, app.bundlePath);
  }
  co_await clock.sleep(800ms);
  if (!settings) co_return report;
  snap(settings->window(), QStringLiteral("launcher_01_settings_added.png"));
  QString fakeName;
  for (const NativeLauncherApp& app : launcher.apps()) {
    // Both paths are standardised, so two spellings of one path still match. The name stays empty
    // if the application did not get into the store.
    if (NativeLauncherApp::standardizedPath(app.bundlePath) == NativeLauncherApp::standardizedPath(fakeApp)) fakeName = app.name;
  }
  report.insert(QStringLiteral("added_in_settings"), fakeName);
  settings->window()->close();
  co_await clock.sleep(400ms);
  if (!window) co_return report;

  // A gallery photo card opens the wheel.
  QPointer<NativeGalleryView> gallery = NativeLiveQAProbe::findFirstView<NativeGalleryView>(window);
  if (!gallery) co_return report;
  GalleryCollectionView& grid = gallery->collectionView();
  NativeAppWheelOverlay* wheel = gallery->findChild<NativeAppWheelOverlay*>();
  if (!wheel || grid.itemCount() == 0) co_return report;
  const auto openWheel = [&](int index) {
    // Item frames are in content coordinates, the click in viewport ones: a card centred at y 900
    // with the grid scrolled by 600 is clicked at y 300.
    const QRectF frame = grid.itemFrame(index).translated(0, -grid.verticalScrollBar()->value());
    click(grid.viewport(), frame.center());
  };
  const auto photoPath = [&]() -> QString {
    const std::optional<NativeAppWheelOverlay::Photo> shown = wheel->presentedPhoto();
    return shown ? shown->filePath : QString();
  };
  // Incremented before use: the first wheel opens on item 1, and each later one on the next item.
  int card = 0;
  openWheel(++card);
  co_await clock.sleep(700ms);
  if (!gallery || !window) co_return report;
  const QString photo = photoPath();
  QJsonArray tiles;
  int fakeTile = -1;
  for (size_t i = 0; i < wheel->panel()->tiles().size(); ++i) {
    tiles.append(wheel->panel()->tiles()[i].app.name);
    if (wheel->panel()->tiles()[i].app.name == fakeName) fakeTile = int(i);
  }
  report.insert(QStringLiteral("wheel_photo"), photo);
  report.insert(QStringLiteral("wheel_tiles"), tiles);
  report.insert(QStringLiteral("wheel_shows_added_app"), fakeTile >= 0);
  report.insert(QStringLiteral("panel_scale_at_rest"), wheel->panelScale());
  report.insert(QStringLiteral("veil_blurred"), !wheel->veil()->blurredBackdrop().isNull());
  snap(window, QStringLiteral("launcher_02_wheel.png"));

  // The quick application gets the photo's path as its argument.
  if (fakeTile >= 0) {
    click(wheel->panel(), wheel->panel()->geometry().tiles[size_t(fakeTile)].center());
    // The application writes its line from its own process, so the record is polled, for up to
    // five seconds, until a line with the "quick" role turns up.
    for (int i = 0; i < 50 && !records().join('\n').contains(QStringLiteral("quick ")); ++i) co_await clock.sleep(100ms);
  }
  report.insert(QStringLiteral("quick_app_record"), records().join(QStringLiteral(" | ")));
  if (!gallery) co_return report;

  // Copy path.
  openWheel(++card);
  co_await clock.sleep(600ms);
  if (!gallery) co_return report;
  wheel->panel()->setExpanded(true, wheel->panel()->growsUp(), false);
  co_await clock.sleep(300ms);
  snap(window, QStringLiteral("launcher_03_drawer.png"));
  // Read before the action, since photoPath() is empty once no photo is presented. The test for an
  // empty path keeps an empty clipboard from passing as a match.
  const QString copying = photoPath();
  wheel->panel()->onAction(AppWheelActionPanel::Action::copyPath);
  report.insert(QStringLiteral("copied_path"), !copying.isEmpty() && QGuiApplication::clipboard()->text() == copying);
  co_await clock.sleep(400ms);
  if (!gallery) co_return report;

  // Other applications from the menu, then the default application.
  for (const QString& step : {QStringLiteral("other"), QStringLiteral("default")}) {
    // The step's name is also the role that starts the expected record line, so the wait at the
    // end of the round looks for "other " first and "default " second.
    openWheel(++card);
    co_await clock.sleep(600ms);
    if (!gallery) co_return report;
    wheel->panel()->setExpanded(true, wheel->panel()->growsUp(), false);
    wheel->panel()->onAction(AppWheelActionPanel::Action::otherApps);
    co_await clock.sleep(400ms);
    if (!gallery) co_return report;
    QMenu* menu = wheel->moreMenu();
    // Without a menu neither step can run; the report still gets the records written so far.
    if (!menu) break;
    if (step == QLatin1String("other")) {
      QJsonArray others;
      for (const QString& name : wheel->otherApplications()) others.append(name);
      report.insert(QStringLiteral("other_apps"), others);
      snap(window, QStringLiteral("launcher_04_more_menu.png"));
      if (QAction* action = findAction(menu, QStringLiteral("QA Other Viewer"))) action->trigger();
    } else if (QAction* action = findAction(menu, QStringLiteral("用默认应用打开"))) {
      action->trigger();
    }
    menu->close();
    for (int i = 0; i < 50 && !records().join('\n').contains(step + QLatin1Char(' ')); ++i) co_await clock.sleep(100ms);
    if (!gallery) co_return report;
  }
  report.insert(QStringLiteral("records"), QJsonArray::fromStringList(records()));

  // The file manager: the gallery's reveal goes out, and Escape closes a wheel.
  int reveals = 0;
  const QMetaObject::Connection counting =
      QObject::connect(gallery, &NativeGalleryView::revealRequested, gallery, [&reveals] { ++reveals; });
  openWheel(++card);
  co_await clock.sleep(600ms);
  if (!gallery) co_return report;
  wheel->panel()->onAction(AppWheelActionPanel::Action::finder);
  // Cut right after the action, so only reveals emitted during onAction() are counted, and the
  // lambda's reference to the local counter goes no further.
  QObject::disconnect(counting);
  report.insert(QStringLiteral("reveal_requested"), reveals);
  co_await clock.sleep(400ms);
  if (!gallery || !window) co_return report;
  openWheel(++card);
  co_await clock.sleep(600ms);
  if (!gallery || !window) co_return report;
  // Tells a wheel that Escape closed from one that never opened, as escape_closed is true in both
  // cases.
  report.insert(QStringLiteral("opened_before_escape"), wheel->presentedStackID().has_value());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Sent to the window's QWindow and not to a chosen widget, so Qt's own key dispatch decides who
  // gets it.
  QApplication::sendEvent(window->windowHandle(), &escape);
  co_await clock.sleep(400ms);
  if (!gallery) co_return report;
  report.insert(QStringLiteral("escape_closed"), !wheel->presentedStackID().has_value());
  co_return report;
}
