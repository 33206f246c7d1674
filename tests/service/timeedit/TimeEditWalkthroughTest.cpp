#include "core/NotificationHub.h"
#include "core/Paths.h"
#include "core/ServiceHttp.h"
#include "core/Settings.h"
#include "core/WorkspaceRegistry.h"
#include "design/DSClampedLabel.h"
#include "design/DSPillButton.h"
#include "gallery/GalleryCollectionView.h"
#include "gallery/GalleryPhotoSurfaces.h"
#include "gallery/NativeGalleryFooter.h"
#include "gallery/NativeGalleryPage.h"
#include "gallery/NativeGalleryStore.h"
#include "gallery/NativeGalleryView.h"
#include "history/HistoryPlainButton.h"
#include "history/NativeDurationWheel.h"
#include "history/NativeHistoryModule.h"
#include "history/NativeOffsetWheelCard.h"
#include "history/NativeOperationHistorySheet.h"
#include "history/NativeOperationHistoryStore.h"
#include "history/NativeTimeEditSheet.h"
#include "history/NativeTimeEditStore.h"
#include "history/OperationDetailPane.h"
#include "onboarding/TabTourProgress.h"
#include "platform/VolumeEvents.h"
#include "shell/NativePresenter.h"
#include "shell/NativeRootView.h"
#include "shell/NativeSheet.h"
#include "shell/NativeToolbar.h"
#include "shell/NativeToolbarButton.h"
#include "shell/WebBridge.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "ManualClock.h"
#include "MediaFixtures.h"
#include "QStringPrinter.h"
#include "TestEngine.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <map>

inline void PrintTo(const QDateTime& t, std::ostream* os) { *os << t.toString(Qt::ISODate).toStdString(); }
inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }

namespace {

using namespace std::chrono_literals;

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// exiftool's reading of the files, keyed by file.
std::map<QString, QJsonObject> exiftool(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("exiftool"), QStringList{QStringLiteral("-j")} + arguments);
  if (!process.waitForFinished(60000)) return {};
  std::map<QString, QJsonObject> out;
  for (const QJsonValue& v : QJsonDocument::fromJson(process.readAllStandardOutput()).array()) {
    out[v.toObject().value(QStringLiteral("SourceFile")).toString()] = v.toObject();
  }
  return out;
}

// "2024:06:01 08:00:00" or "2024-06-01 08:00:00" → the wall time, whatever the separators.
QDateTime wall(QString text) {
  text = text.left(19);
  text[4] = text[7] = QLatin1Char('-');
  text[10] = QLatin1Char(' ');
  return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A new user's batch edit of capture times, in the whole window over a real orvane-core: twenty
// photos selected in the gallery (one with its RAW twin), "改时间", the seven samples, the apply
// and its result, the gallery's new dates, exiftool's reading, and the undo from the operation
// history, which gives every time tag back as it was and never touched the RAW's bytes.
TEST(TimeEditWalkthrough, ShiftTwentyPhotosFromTheGalleryAndUndoFromTheHistory) {
  if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty()) GTEST_SKIP() << "exiftool is not installed";
  Settings::shared().setValue(NativeRootView::kOnboardingCompletedKey, true);
  for (NativeTab tab : NativeTabs::allCases()) TabTourProgress::markSeen(tab);
  Settings::shared().remove(NativeGalleryStore::kPhotographyOnlyKey);
  Settings::shared().remove(NativeGalleryStore::kRawOnlyKey);
  QFile::remove(Paths::dataDir() + QStringLiteral("/native-gallery-snapshot.json"));

  CoreServiceProcess service;
  QDir(service.dataDir()).removeRecursively();
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  const QString root = Paths::home() + QStringLiteral("/Pictures/Walk");
  QDir(root).removeRecursively();
  // Twenty photos of a morning, a minute apart, with the date tags cameras write (some with a
  // zone offset and an XMP copy); the first has a RAW twin. Four older ones stay unselected.
  QStringList jpegs;
  std::map<QString, QDateTime> taken;  // by file name
  for (int i = 0; i < 24; ++i) {
    const bool old = i >= 20;
    const QDateTime when = old ? QDateTime(QDate(2020, 1, 1), QTime(12, i)) : QDateTime(QDate(2024, 6, 1), QTime(8, i));
    const std::string exif = when.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toStdString();
    fixtures::Tags tags{{"Exif.Image.Make", "Canon"},
                        {"Exif.Image.Model", "Canon EOS R5"},
                        {"Exif.Photo.DateTimeOriginal", exif},
                        {"Exif.Photo.DateTimeDigitized", exif},
                        {"Exif.Image.DateTime", exif}};
    if (i % 3 == 0) {
      tags["Exif.Photo.OffsetTimeOriginal"] = "+02:00";
      tags["Xmp.xmp.CreateDate"] = when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString() + "+02:00";
    }
    const QString name = QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
    const QByteArray bytes = fixtures::jpegTagged(300, 200, tags);
    ASSERT_TRUE(fixtures::writeFile(root + "/" + name, bytes));
    if (i == 0) {
      ASSERT_TRUE(fixtures::writeFile(root + "/IMG_0000.CR2", bytes));
    }
    if (!old) jpegs << root + "/" + name;
    taken[name] = when;
  }
  const QString raw = root + QStringLiteral("/IMG_0000.CR2");
  const QString sidecar = root + QStringLiteral("/IMG_0000.xmp");
  const QByteArray rawBytes = readAll(raw);
  ASSERT_TRUE(service.scanFolder(root));
  // Every date tag but the file system's, and the files' modification times.
  const QStringList timeTags{QStringLiteral("-G1"), QStringLiteral("-a"), QStringLiteral("-time:all"),
                             QStringLiteral("--System:all")};
  const std::map<QString, QJsonObject> tagsBefore = exiftool(timeTags + jpegs);
  ASSERT_EQ(tagsBefore.size(), 20u);
  std::map<QString, QDateTime> mtimeBefore;
  for (const QString& f : jpegs) mtimeBefore[f] = QFileInfo(f).lastModified();

  // The window, as the program builds it, over the service.
  QTemporaryDir logs;
  NativeEngine engine(engineOptionsOver(service.baseUrl(), logs.path()));
  WorkspaceRegistry registry;
  NativeGalleryPage::registerWorkspace(registry);
  NativeHistoryModule::registerModule(registry);
  WebBridge bridge;
  VolumeEvents volumes;
  ManualClock clock;
  NativeRootView::Dependencies d;
  d.bridge = &bridge;
  d.volumes = &volumes;
  d.clock = &clock;
  d.surfaces = &GalleryPhotoSurfaces::shared();
  d.reveal = [](const QStringList&) {};
  d.openUrl = [](const QUrl&) { return true; };
  d.applicationIsActive = [] { return true; };
  d.reportVolume = [](bool, const QString&, const QString&) {};
  NativeRootView window(engine, registry, std::move(d));
  window.resize(1400, 900);
  window.show();
  ASSERT_TRUE(runUntil([&] { return engine.phase().isReady(); }, 20s));
  NativeGalleryStore& gallery = window.gallery();
  ASSERT_TRUE(runUntil([&] { return !gallery.isLoading() && gallery.stacks().size() == 24; }, 20s))
      << gallery.stacks().size();
  auto* view = window.findChild<NativeGalleryView*>();
  ASSERT_TRUE(view && view->isVisible());
  // The gallery's capture time of a file, as its card holds it.
  const auto shownTime = [&](const QString& name) {
    for (const GalleryStack& s : gallery.stacks()) {
      if (s.fileName() == name) return wall(s.displayPhoto.captureTime.value_or(QString()));
    }
    return QDateTime();
  };

  // Twenty cards: a click on the newest, then Shift+→ nineteen times.
  GalleryCollectionView& grid = view->collectionView();
  ASSERT_TRUE(runUntil([&] { return view->stacks().size() == 24 && grid.viewport()->height() > 100; }));
  grid.layoutNow();
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.itemFrame(0).center().toPoint());
  for (int i = 0; i < 19; ++i) QTest::keyClick(&grid, Qt::Key_Right, Qt::ShiftModifier);
  ASSERT_EQ(gallery.selectedIDs().size(), 20);
  for (const GalleryStack& s : gallery.selectedStacks()) EXPECT_TRUE(jpegs.contains(s.filePath())) << s.filePath();

  // "改时间" opens the sheet for the twenty stacks: twenty-one files with the RAW twin.
  auto* footer = window.findChild<NativeGalleryFooter*>();
  ASSERT_TRUE(footer);
  ASSERT_TRUE(runUntil([&] { return footer->editTimeButton().isEnabled() && footer->editTimeButton().isVisible(); }));
  QTest::mouseClick(&footer->editTimeButton(), Qt::LeftButton);
  NativeSheet* sheetWindow = window.presenter().sheet(Sheets::timeEdit);
  ASSERT_TRUE(sheetWindow);
  auto* sheet = sheetWindow->findChild<NativeTimeEditSheet*>();
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(runUntil([&] { return sheet->isVisible(); }));
  EXPECT_EQ(sheet->subtitle(), "20 组 · 21 个文件 · 本地原图");

  // Later by one day (a quick setting) and one hour (the hour wheel's button).
  QTest::mouseClick(sheet->offsetCard().quickButton(QStringLiteral("+1 天")), Qt::LeftButton);
  QTest::mouseClick(&sheet->offsetCard().hoursWheel().upButton(), Qt::LeftButton);
  EXPECT_EQ(sheet->offsetCard().summaryText(), "延后 1 天 1 小时");
  const qint64 shift = 25 * 3600;

  // The preview: seven samples of twenty-one, each an hour and a day later.
  QTest::mouseClick(&sheet->previewButton(), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return sheet->store().preview().has_value() && !sheet->store().isPreviewing(); }, 20s))
      << sheet->errorLine().text();
  const TimeEditSampleCard& samples = sheet->sampleCard();
  ASSERT_EQ(samples.rowCount(), 7);
  EXPECT_TRUE(samples.isVisible());
  EXPECT_FALSE(sheet->placeholder().isVisible());
  for (int row = 0; row < samples.rowCount(); ++row) {
    const QString name = samples.cellText(row, 0);
    ASSERT_TRUE(taken.contains(name)) << name;
    EXPECT_EQ(wall(samples.cellText(row, 1)), taken[name]) << name;
    EXPECT_EQ(wall(samples.cellText(row, 2)), taken[name].addSecs(shift)) << name;
  }
  EXPECT_EQ(sheet->countLine().text(), "有效 21 个 · 跳过 0 个");

  // Apply: the result panel follows the job to its end.
  ASSERT_TRUE(sheet->applyButton().isEnabled());
  QTest::mouseClick(&sheet->applyButton(), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return !sheet->store().isApplying(); }, 60s));
  ASSERT_TRUE(sheet->resultPanel().isVisible()) << sheet->errorLine().text();
  EXPECT_EQ(sheet->resultTitle().text(), "修改完成") << sheet->resultError().text();
  EXPECT_TRUE(sheet->resultCounts().text().startsWith("成功 21   失败 0")) << sheet->resultCounts().text();
  EXPECT_EQ(sheet->resultBar().value(), 100);
  EXPECT_FALSE(sheet->errorLine().isVisible()) << sheet->errorLine().text();
  EXPECT_TRUE(sheet->undoButton().isVisible());

  // exiftool reads the new times from the files, and from the RAW's sidecar; the RAW is as it was.
  const std::map<QString, QJsonObject> original = exiftool(QStringList{QStringLiteral("-DateTimeOriginal")} + jpegs);
  ASSERT_EQ(original.size(), 20u);
  for (const auto& [file, tags] : original) {
    const QString name = QFileInfo(file).fileName();
    EXPECT_EQ(wall(tags.value("DateTimeOriginal").toString()), taken[name].addSecs(shift)) << name;
  }
  const std::map<QString, QJsonObject> side = exiftool({QStringLiteral("-XMP:DateTimeOriginal"), sidecar});
  ASSERT_EQ(side.size(), 1u) << "no sidecar beside the RAW";
  EXPECT_EQ(wall(side.begin()->second.value("DateTimeOriginal").toString()), taken["IMG_0000.JPG"].addSecs(shift));
  EXPECT_EQ(readAll(raw), rawBytes);
  const std::map<QString, QJsonObject> tagsApplied = exiftool(timeTags + jpegs);
  EXPECT_NE(tagsApplied, tagsBefore);
  // The file times follow: 09:00 on the camera's +02:00.
  EXPECT_EQ(QFileInfo(jpegs[0]).lastModified().toUTC(), QDateTime(QDate(2024, 6, 2), QTime(7, 0), Qt::UTC));

  // Closing the sheet reloads the gallery: the twenty cards carry their new dates, the rest theirs.
  QTest::mouseClick(&sheet->closeButton(), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return !window.presenter().isSheetPresented(Sheets::timeEdit); }));
  ASSERT_TRUE(runUntil([&] { return shownTime("IMG_0019.JPG") == taken["IMG_0019.JPG"].addSecs(shift); }, 20s))
      << shownTime("IMG_0019.JPG").toString().toStdString();
  for (const auto& [name, when] : taken) {
    EXPECT_EQ(shownTime(name), name < "IMG_0020.JPG" ? when.addSecs(shift) : when) << name;
  }

  // The operation history, from the toolbar: the edit is its newest record; its undo, confirmed.
  window.toolbar().historyButton().click();
  NativeSheet* historyWindow = window.presenter().sheet(Sheets::operationHistory);
  ASSERT_TRUE(historyWindow);
  auto* history = historyWindow->findChild<NativeOperationHistorySheet*>();
  ASSERT_TRUE(history);
  ASSERT_TRUE(runUntil([&] { return history->listState() == "list" && history->store().detail().has_value(); }, 20s));
  const OperationHistorySummary op = history->store().operations().front();
  EXPECT_EQ(op.kind, "time_edit");
  EXPECT_TRUE(op.canUndo);
  EXPECT_EQ(history->store().detail()->entries.size(), 21u);
  ASSERT_TRUE(runUntil([&] { return history->detailPane()->undoButton()->isVisible(); }));
  QTest::mouseClick(history->detailPane()->undoButton(), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return history->confirmation() != nullptr; }));
  for (QAbstractButton* b : history->confirmation()->buttons()) {
    if (b->text() == QStringLiteral("执行撤销")) QTest::mouseClick(b, Qt::LeftButton);
  }
  ASSERT_TRUE(runUntil([&] { return !history->store().undoingOpID() && history->store().undoNotice(); }, 30s));
  EXPECT_TRUE(history->store().undoNotice()->contains("21")) << history->store().undoNotice()->toStdString();

  // Every time tag and file time is back, the sidecar is gone, the RAW's bytes never changed,
  // and the gallery shows the old dates again.
  EXPECT_EQ(exiftool(timeTags + jpegs), tagsBefore);
  for (const QString& f : jpegs) EXPECT_EQ(QFileInfo(f).lastModified(), mtimeBefore[f]) << f;
  EXPECT_FALSE(QFileInfo::exists(sidecar));
  EXPECT_EQ(readAll(raw), rawBytes);
  ASSERT_TRUE(runUntil([&] { return shownTime("IMG_0019.JPG") == taken["IMG_0019.JPG"]; }, 20s));
  for (const auto& [name, when] : taken) EXPECT_EQ(shownTime(name), when) << name;

  history->doneButton()->click();
  ServiceHttp::network().clearConnectionCache();
}

}  // namespace
