#include "bursts/BurstProCullingView.h"
#include "bursts/NativeBurstsStore.h"
#include "bursts/NativeBurstsView.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "core/WorkspaceRegistry.h"
#include "cull/CullViewSlots.h"
#include "design/Appearance.h"
#include "design/DSFocusRing.h"
#include "design/DSInkAudit.h"
#include "gallery/GalleryPhotoSurfaces.h"
#include "gallery/NativeGalleryStore.h"
#include "history/NativeTaskCenterButton.h"
#include "history/NativeTaskCenterPopover.h"
#include "map/MapGPSAssistStore.h"
#include "map/MapGPSTaggingPanel.h"
#include "map/MapTripArchiveSheet.h"
#include "map/NativePhotoMapView.h"
#include "onboarding/NativeSettingsView.h"
#include "onboarding/SettingsTab.h"
#include "onboarding/TabTourProgress.h"
#include "platform/VolumeEvents.h"
#include "shell/NativePresenter.h"
#include "shell/NativeRootView.h"
#include "shell/NativeSettingsWindow.h"
#include "shell/NativeSheet.h"
#include "shell/NativeToolbar.h"
#include "shell/WebBridge.h"
#include "shell/WorkspaceModules.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "ManualClock.h"
#include "MediaFixtures.h"
#include "TestEngine.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// A small library over a real service: two bursts of five frames, a located day with photos
// between its located ones that have no position, and a few singles of another camera.
void writeLibrary(const QString& root) {
  for (int i = 0; i < 10; ++i) {
    const int group = i / 5, frame = i % 5;
    fixtures::Exif exif{.dateTimeOriginal = QStringLiteral("2024:05:20 07:%1:00").arg(45 + group, 2, 10, QLatin1Char('0')),
                        .model = QStringLiteral("Canon EOS R5"),
                        .subSecTimeOriginal = QString::number(frame * 2)};
    ASSERT_TRUE(fixtures::writeJpeg(root + QStringLiteral("/Bursts/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), 640, 480, exif));
  }
  for (int i = 0; i < 8; ++i) {
    fixtures::Exif exif{.dateTimeOriginal = QStringLiteral("2024:01:08 %1:30:00").arg(9 + i, 2, 10, QLatin1Char('0')),
                        .model = QStringLiteral("Canon EOS R5")};
    if (i % 3 != 1) {
      exif.latitude = 31.2304 + i * 0.002;
      exif.longitude = 121.4737 + i * 0.002;
    }
    ASSERT_TRUE(fixtures::writeJpeg(root + QStringLiteral("/Day/DSC_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), 900, 600, exif));
  }
  for (int i = 0; i < 4; ++i) {
    fixtures::Exif exif{.dateTimeOriginal = QStringLiteral("2024:03:15 16:%1:00").arg(10 + i), .model = QStringLiteral("X-T5")};
    ASSERT_TRUE(fixtures::writeJpeg(root + QStringLiteral("/Fuji/DSCF%1.JPG").arg(i, 4, 10, QLatin1Char('0')), 600, 900, exif));
  }
}

QString describe(const std::vector<DSInkAudit::Reading>& faults) {
  QStringList lines;
  for (const auto& r : faults) {
    lines << QStringLiteral("%1 \"%2\" at %7,%8 %9x%10: %3:1 (needs %4) ink %5 on %6")
                 .arg(r.where, r.text)
                 .arg(r.ratio, 0, 'f', 2)
                 .arg(r.needed)
                 .arg(r.ink.name(), r.ground.name())
                 .arg(r.rect.x())
                 .arg(r.rect.y())
                 .arg(r.rect.width())
                 .arg(r.rect.height());
  }
  return lines.join(QLatin1Char('\n'));
}

// Every window of the program on screen now.
QList<QWidget*> shownWindows() {
  QList<QWidget*> out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && !w->isMinimized() && w->width() > 40 && w->height() > 40) out << w;
  }
  return out;
}


// Whether the window shows a ring around `control` now: what is painted around and on it with
// the focus, against the same place without.
bool showsRing(QWidget* control) {
  QWidget* window = control->window();
  const QRect area = QRect(control->mapTo(window, QPoint(0, 0)), control->size()).adjusted(-4, -4, 4, 4) & window->rect();
  const QImage focused = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
  control->clearFocus();
  const QImage plain = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
  control->setFocus(Qt::TabFocusReason);
  if (focused.size() != plain.size()) return false;
  int changed = 0;
  for (int y = 0; y < focused.height(); ++y) {
    for (int x = 0; x < focused.width(); ++x) {
      const QColor a = focused.pixelColor(x, y), b = plain.pixelColor(x, y);
      changed += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 60;
    }
  }
  // A ring goes round the control: at least a good part of its outline changes.
  return changed >= (area.width() + area.height()) / 2;
}

QString nameOf(const QWidget* w) {
  QString text;
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
  if (text.isEmpty()) text = w->accessibleName();
  return QString::fromLatin1(w->metaObject()->className()) + (w->objectName().isEmpty() ? QString() : QLatin1Char('#') + w->objectName()) +
         (text.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(text));
}

// Tab from wherever the focus is, as the window system sends it, once round the window: the
// controls reached, and those of them that showed no ring.
struct TabRound {
  QList<QWidget*> reached;
  QStringList ringless;
};
TabRound tabRound(QWidget* window, int limit = 80) {
  TabRound round;
  for (int i = 0; i < limit; ++i) {
    QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
    QApplication::processEvents();
    QWidget* w = QApplication::focusWidget();
    if (!round.reached.isEmpty() && w == round.reached.last()) continue;  // Tab walks a date field's parts first
    if (!w || w->window() != window || round.reached.contains(w)) break;
    // A list that never takes Tab but holds the page's keys (the bursts list) is no stop: Tab
    // found nothing further to go to.
    if (!(w->focusPolicy() & Qt::TabFocus)) break;
    round.reached << w;
    if (!showsRing(w)) round.ringless << nameOf(w);
  }
  return round;
}

class WorkspaceWalk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new CoreServiceProcess;
    QDir(service_->dataDir()).removeRecursively();
    ASSERT_TRUE(service_->start()) << service_->output().toStdString();
    // The program's shared stores (the GPS studio's) ask the service on its port.
    qputenv("ORVANE_PORT", QByteArray::number(service_->port()));
    const QString root = Paths::home() + QStringLiteral("/Pictures/Walk");
    QDir(root).removeRecursively();
    writeLibrary(root);
    ASSERT_TRUE(service_->scanFolder(root));
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }

  void SetUp() override {
    Settings::shared().setValue(NativeRootView::kOnboardingCompletedKey, true);
    for (NativeTab tab : NativeTabs::allCases()) TabTourProgress::markSeen(tab);
    Appearance::shared().setMode(QStringLiteral("light"));
    DSFocusRing::install();  // as the program does before its first window
    engine_ = std::make_unique<NativeEngine>(engineOptionsOver(service_->baseUrl(), logs_.path()));
    WorkspaceModules::registerAll(registry_, cullViews_);
    NativeRootView::Dependencies d;
    d.bridge = &bridge_;
    d.volumes = &volumes_;
    d.clock = &clock_;
    d.surfaces = &GalleryPhotoSurfaces::shared();
    d.reveal = [](const QStringList&) {};
    d.openUrl = [](const QUrl&) { return true; };
    d.applicationIsActive = [] { return true; };
    d.reportVolume = [](bool, const QString&, const QString&) {};
    window_ = std::make_unique<NativeRootView>(*engine_, registry_, std::move(d));
    window_->resize(1400, 900);
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    ASSERT_TRUE(runUntil([&] { return engine_->phase().isReady(); }, 20s));
    ASSERT_TRUE(runUntil([&] { return !window_->gallery().isLoading() && !window_->gallery().stacks().empty(); }, 20s));
  }

  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w != window_.get() && w->isVisible()) w->close();
    }
    window_.reset();
    Appearance::shared().setMode(QStringLiteral("light"));
  }

  // The tab in front, with what it loads on screen.
  void show(NativeTab tab) {
    window_->selectTab(tab);
    runFor(tab == NativeTab::map ? 2500ms : 1200ms);
  }

  // No text of any window on screen in the other appearance's ink.
  void expectReadable(const QString& where) {
    QWidget* modal = QApplication::activeModalWidget();
    for (QWidget* w : shownWindows()) {
      if (modal && w != modal->window()) continue;  // under a sheet's scrim, nothing needs to read
      const auto faults = DSInkAudit::faults(w);
      // Where to look when it fails: LOOKS_WALK_SHOTS names a folder for the windows' pictures.
      if (const QString shots = qEnvironmentVariable("LOOKS_WALK_SHOTS"); !faults.empty() && !shots.isEmpty()) {
        QDir().mkpath(shots);
        const QString name = QString(where).replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char(',')) +
                             (Appearance::shared().isDark() ? QStringLiteral("_dark") : QStringLiteral("_light"));
        const QImage shot = w->grab().toImage();
        shot.save(QDir(shots).filePath(name + QStringLiteral(".png")));
        for (std::size_t i = 0; i < faults.size(); ++i)
          shot.copy(faults[i].rect).scaled(faults[i].rect.size() * 4).save(QDir(shots).filePath(name + QStringLiteral("_%1.png").arg(i)));
      }
      EXPECT_TRUE(faults.empty()) << where.toStdString() << " (" << (Appearance::shared().isDark() ? "dark" : "light")
                                  << ", " << w->metaObject()->className() << "):\n"
                                  << describe(faults).toStdString();
    }
  }

  void switchAppearance() {
    Appearance::shared().setMode(Appearance::shared().isDark() ? QStringLiteral("light") : QStringLiteral("dark"));
    drainEvents();
    runFor(1000ms);  // what repaints on a worker (backdrops, posters) has come back
  }

  static inline CoreServiceProcess* service_ = nullptr;
  QTemporaryDir logs_;
  std::unique_ptr<NativeEngine> engine_;
  WorkspaceRegistry registry_;
  CullViewSlots cullViews_;
  WebBridge bridge_;
  VolumeEvents volumes_;
  ManualClock clock_;
  std::unique_ptr<NativeRootView> window_;
};

// Each workspace, built in one appearance and shown in the other, and switched while on
// screen both ways: every text reads against what is painted under it.
TEST_F(WorkspaceWalk, EveryTextReadsInBothAppearancesWhateverItWasBuiltIn) {
  for (NativeTab tab : NativeTabs::allCases()) show(tab);  // every page built in light
  switchAppearance();
  for (NativeTab tab : NativeTabs::allCases()) {
    show(tab);
    expectReadable(QStringLiteral("%1, built in the other appearance").arg(NativeTabs::rawValue(tab)));
    switchAppearance();
    expectReadable(QStringLiteral("%1, switched while shown").arg(NativeTabs::rawValue(tab)));
  }
}

// The sheets and panels over the workspaces, opened in one appearance and switched under them.
TEST_F(WorkspaceWalk, SheetsAndPanelsFollowASwitchWhileOpen) {
  // The GPS studio with a day to tag, in dark; then light under it.
  show(NativeTab::map);
  auto* map = window_->findChild<NativePhotoMapView*>();
  ASSERT_TRUE(map);
  switchAppearance();
  map->toggleGPSTagging();
  MapGPSAssistStore& gps = MapGPSAssistStore::shared();
  ASSERT_TRUE(runUntil([&] { return !gps.isLoading() && !gps.visibleClusters().empty(); }, 20s))
      << "the day's photos without a position";
  gps.selectCluster(gps.visibleClusters().front().id);
  gps.pickCoordinateOnMap(MapCoordinate{31.2304, 121.4737});  // the position title and its coordinates line
  ASSERT_TRUE(runUntil([&] { return map->gpsPanel() && map->gpsPanel()->isVisible(); }));
  runFor(1500ms);
  expectReadable(QStringLiteral("GPS studio opened after a switch"));
  switchAppearance();
  expectReadable(QStringLiteral("GPS studio switched while open"));
  map->toggleGPSTagging();
  runFor(500ms);

  // The trip archive and the memory-map studio over the map, each switched while open.
  map->openArchive();
  ASSERT_TRUE(runUntil([&] { return map->archiveSheet() && map->archiveSheet()->isVisible(); }));
  runFor(800ms);
  expectReadable(QStringLiteral("trip archive"));
  switchAppearance();
  expectReadable(QStringLiteral("trip archive switched while open"));
  map->archiveSheet()->close();
  runFor(400ms);
  map->openStudio();
  ASSERT_TRUE(runUntil([&] { return map->studioSheet() && map->studioSheet()->isVisible(); }));
  runFor(2000ms);
  expectReadable(QStringLiteral("memory-map studio"));
  switchAppearance();
  expectReadable(QStringLiteral("memory-map studio switched while open"));
  map->studioSheet()->close();
  runFor(400ms);

  // Pro culling on the first burst, switched both ways while shown.
  show(NativeTab::bursts);
  auto* bursts = window_->findChild<NativeBurstsView*>();
  ASSERT_TRUE(bursts);
  NativeBurstsStore& burstStore = bursts->store();
  ASSERT_TRUE(runUntil([&] { return !burstStore.groups().empty(); }, 20s));
  bursts->enterPro(burstStore.groups().front(), std::nullopt);
  ASSERT_TRUE(runUntil([&] { return bursts->proView().isVisible(); }));
  runFor(1500ms);
  expectReadable(QStringLiteral("pro culling"));
  switchAppearance();
  expectReadable(QStringLiteral("pro culling switched while shown"));
  switchAppearance();
  expectReadable(QStringLiteral("pro culling switched back"));

  // The sheets of the window's presenter, each opened and switched under.
  show(NativeTab::gallery);
  for (const QString& sheet : {Sheets::operationHistory, Sheets::cardIngest}) {
    window_->presenter().presentSheet(sheet);
    runFor(1200ms);
    expectReadable(sheet);
    switchAppearance();
    expectReadable(sheet + QStringLiteral(" switched while open"));
    window_->presenter().dismissSheet(sheet);
    runFor(400ms);
  }
  QStringList paths;
  for (const GalleryStack& s : window_->gallery().stacks()) paths << s.filePath();
  window_->presenter().presentSheet(Sheets::timeEdit, {{QStringLiteral("paths"), paths}, {QStringLiteral("groupCount"), int(paths.size())}});
  runFor(1000ms);
  expectReadable(QStringLiteral("capture-time sheet"));
  switchAppearance();
  expectReadable(QStringLiteral("capture-time sheet switched while open"));
  window_->presenter().dismissSheet(Sheets::timeEdit);

  // The settings window, opened in one appearance and switched under it.
  NativeSettingsWindow settings(*engine_);
  settings.present(window_.get());
  runFor(1000ms);
  expectReadable(QStringLiteral("settings"));
  switchAppearance();
  expectReadable(QStringLiteral("settings switched while open"));
}

// Tab through each workspace and the windows over them: every control the keyboard reaches
// shows the accent ring, in either appearance.
TEST_F(WorkspaceWalk, EveryControlTabReachesShowsTheRing) {
  for (NativeTab tab : NativeTabs::allCases()) {
    show(tab);
    const TabRound round = tabRound(window_.get());
    if (qEnvironmentVariableIsSet("LOOKS_WALK_STOPS")) {
      QStringList names;
      for (QWidget* w : round.reached) names << nameOf(w);
      qInfo().noquote() << NativeTabs::rawValue(tab) << ":" << names.join(QStringLiteral(" | "));
    }
    EXPECT_TRUE(round.ringless.isEmpty()) << NativeTabs::rawValue(tab).toStdString() << ": "
                                          << round.ringless.join(QStringLiteral(", ")).toStdString();
    switchAppearance();
  }

  // Every tab of the settings window.
  NativeSettingsWindow settings(*engine_);
  settings.present(window_.get());
  settings.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
  for (SettingsTab tab : {SettingsTab::shortcuts, SettingsTab::keyboard, SettingsTab::onboarding, SettingsTab::system,
                          SettingsTab::online}) {
    settings.view().selectTab(tab);
    runFor(300ms);
    const TabRound round = tabRound(&settings);
    EXPECT_GE(round.reached.size(), 2) << "settings tab " << int(tab);
    EXPECT_TRUE(round.ringless.isEmpty()) << "settings tab " << int(tab) << ": "
                                          << round.ringless.join(QStringLiteral(", ")).toStdString();
  }
  settings.close();

  // The trip archive and the memory-map studio: every control they offer.
  show(NativeTab::map);
  auto* map = window_->findChild<NativePhotoMapView*>();
  ASSERT_TRUE(map);
  const auto walkDialog = [&](QWidget* dialog, const char* what, int least) {
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    const TabRound round = tabRound(dialog);
    if (qEnvironmentVariableIsSet("LOOKS_WALK_STOPS")) {
      QStringList names;
      for (QWidget* w : round.reached) names << nameOf(w);
      qInfo().noquote() << what << ":" << names.join(QStringLiteral(" | "));
    }
    EXPECT_GE(round.reached.size(), least) << what;
    EXPECT_TRUE(round.ringless.isEmpty()) << what << ": " << round.ringless.join(QStringLiteral(", ")).toStdString();
    dialog->close();
    runFor(400ms);
  };
  map->openArchive();
  ASSERT_TRUE(runUntil([&] { return map->archiveSheet() && map->archiveSheet()->isVisible(); }));
  runFor(800ms);
  walkDialog(map->archiveSheet(), "trip archive", 1);
  map->openStudio();
  ASSERT_TRUE(runUntil([&] { return map->studioSheet() && map->studioSheet()->isVisible(); }));
  runFor(2000ms);
  walkDialog(map->studioSheet(), "memory-map studio", 8);

  // The task center's popover.
  show(NativeTab::gallery);
  auto* tasks = qobject_cast<NativeTaskCenterButton*>(window_->toolbar().taskCenter());
  ASSERT_TRUE(tasks);
  tasks->click();
  ASSERT_TRUE(runUntil([&] { return tasks->popover() && tasks->popover()->isVisible(); }));
  runFor(500ms);
  {
    const TabRound round = tabRound(tasks->popover()->window());
    EXPECT_GE(round.reached.size(), 2) << "task center";
    EXPECT_TRUE(round.ringless.isEmpty()) << "task center: " << round.ringless.join(QStringLiteral(", ")).toStdString();
    tasks->popover()->close();
    runFor(300ms);
  }

  // The sheets: every control each offers is reached, and shows the ring.
  QStringList paths;
  for (const GalleryStack& s : window_->gallery().stacks()) paths << s.filePath();
  const struct {
    QString id;
    QVariantMap arguments;
    int least;  // controls Tab must reach at least
  } sheets[] = {{Sheets::operationHistory, {}, 3},
                {Sheets::cardIngest, {}, 9},  // planning and starting wait for a source
                {Sheets::timeEdit, {{QStringLiteral("paths"), paths}, {QStringLiteral("groupCount"), int(paths.size())}}, 12}};
  for (const auto& sheet : sheets) {
    window_->presenter().presentSheet(sheet.id, sheet.arguments);
    ASSERT_TRUE(runUntil([&] { return window_->presenter().sheet(sheet.id) && window_->presenter().sheet(sheet.id)->isVisible(); }));
    QWidget* shown = window_->presenter().sheet(sheet.id)->window();
    shown->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
    runFor(800ms);
    const TabRound round = tabRound(shown);
    if (qEnvironmentVariableIsSet("LOOKS_WALK_STOPS")) {
      QStringList names;
      for (QWidget* w : round.reached) names << nameOf(w);
      qInfo().noquote() << sheet.id << ":" << names.join(QStringLiteral(" | "));
    }
    EXPECT_GE(round.reached.size(), sheet.least) << sheet.id.toStdString();
    EXPECT_TRUE(round.ringless.isEmpty()) << sheet.id.toStdString() << ": " << round.ringless.join(QStringLiteral(", ")).toStdString();
    window_->presenter().dismissSheet(sheet.id);
    runFor(400ms);
  }
}

}  // namespace
