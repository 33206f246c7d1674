#include "core/Paths.h"
#include "core/ServiceHttp.h"
#include "cull/CullCompareView.h"
#include "cull/CullHandoffSheet.h"
#include "cull/CullLoupeView.h"
#include "cull/CullPixelCanvas.h"
#include "cull/CullRedesignedInspector.h"
#include "cull/CullSessionCard.h"
#include "cull/CullViewSlots.h"
#include "cull/CullWorkspaceView.h"
#include "cull/CullZoomSheet.h"
#include "cull/NativeCullStore.h"
#include "cull/NativeCullView.h"
#include "design/DSConfirmBox.h"
#include "design/DSPillButton.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "ManualClock.h"
#include "MediaFixtures.h"
#include "QStringPrinter.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTime>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using fixtures::Exif;

// A new user's cull of a shooting day of 300 photos by keyboard alone, over a real orvane-core:
// deciding, undo and redo, compare, 1:1 and the Trash; then the hand-off, exiftool reading the
// sidecars back, and the session card on the home page.
TEST(CullKeyboardEndToEnd, CullThreeHundredPhotosByKeyboardHandOffAndReadTheSidecarsBack) {
  CoreServiceProcess service;
  QDir(service.dataDir()).removeRecursively();
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  const QString root = Paths::home() + "/Pictures/Walk";
  QDir(root).removeRecursively();
  // Forty bursts of five frames a second apart (the first four bursts in RAW+JPEG), then a
  // hundred single shots a minute apart.
  for (int i = 0; i < 300; ++i) {
    const QTime time = i < 200 ? QTime(9, 0).addSecs(i / 5 * 60 + i % 5) : QTime(12, 0).addSecs((i - 200) * 60);
    const QByteArray bytes = fixtures::jpeg(600, 400, Exif{"2024:09:14 " + time.toString("HH:mm:ss"), "EOS R5"});
    const QString base = root + QString("/IMG_%1").arg(i, 4, 10, QLatin1Char('0'));
    ASSERT_TRUE(fixtures::writeFile(base + ".JPG", bytes));
    if (i < 20) {
      ASSERT_TRUE(fixtures::writeFile(base + ".CR3", bytes));
    }
  }

  ManualClock clock;
  NativeCullStore store(service.baseUrl(), clock);
  CullViewSlots views;
  CullLoupeView::registerSlot(views);
  CullCompareView::registerSlot(views);
  CullZoomSheet::registerSlot(views);
  CullHandoffSheet::registerSlot(views);
  NativeCullView page(store, views);
  page.resize(1440, 900);
  page.show();
  QApplication::setActiveWindow(&page);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page));

  await(store.createSession(root, "2024-09-14", ""));
  ASSERT_TRUE(store.current()) << store.errorMessage().value_or("").toStdString();
  ASSERT_TRUE(page.showsWorkspace());
  EXPECT_EQ(store.current()->summary.photoCount, 300);
  EXPECT_EQ(store.current()->groups.size(), 140u);
  EXPECT_EQ(std::ranges::count_if(store.allPhotos(), [](const CullPhoto& p) { return !p.rawPath.isEmpty(); }), 20);

  // Keys go where a keyboard sends them: to a dialog in front, else the focus, else the window.
  auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::activeModalWidget();
    if (!target) target = QApplication::focusWidget() ? QApplication::focusWidget() : page.window();
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    QApplication::processEvents();
  };
  auto current = [&] { return *store.currentPhoto(); };
  // A closed sheet gives the keys back to the window: the window manager's part, which the
  // offscreen platform leaves out.
  auto activateAgain = [&] {
    QApplication::setActiveWindow(&page);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
  };

  // The grid: down two groups, Return opens the third burst in the loupe.
  press(Qt::Key_Down);
  press(Qt::Key_Down);
  press(Qt::Key_Return);
  ASSERT_EQ(store.mode(), CullViewMode::loupe);
  ASSERT_EQ(store.currentGroup()->id, store.current()->groups[2].id);
  auto* loupe = page.findChild<CullLoupeView*>();
  ASSERT_TRUE(loupe && loupe->isVisible());

  // The burst: a five-star pick, a reject, three stars, a pick taken back, and a reject undone
  // and redone.
  const QString best = current().path;
  press(Qt::Key_P);
  press(Qt::Key_5);
  press(Qt::Key_Right);
  press(Qt::Key_X);
  press(Qt::Key_Right);
  press(Qt::Key_3);
  press(Qt::Key_Right);
  const QString takenBack = current().path;
  press(Qt::Key_P);
  press(Qt::Key_U);
  EXPECT_EQ(current().flag, "none");
  press(Qt::Key_Right);
  const QString undone = current().path;
  press(Qt::Key_X);
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(current().flag, "none");
  press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(current().flag, "reject");
  EXPECT_EQ(current().path, undone);
  // → past the burst's last frame goes on to the next group.
  press(Qt::Key_Right);
  EXPECT_EQ(store.currentGroup()->id, store.current()->groups[3].id);

  // Through the next forty photos: every third one kept with two stars, the rest rejected.
  for (int i = 0; i < 40; ++i) {
    if (i % 3 == 0) {
      press(Qt::Key_P);
      press(Qt::Key_2);
    } else {
      press(Qt::Key_X);
    }
    press(Qt::Key_Right);
  }
  // One label, from the inspector's swatches (no key sets a colour).
  const QString labelled = current().path;
  press(Qt::Key_4);
  {
    CullRedesignedInspector& inspector = *loupe->inspector();
    QApplication::processEvents();
    const CullHitMap::Hit* swatch = inspector.hits().find("swatch:purple");
    ASSERT_TRUE(swatch);
    QTest::mouseClick(&inspector, Qt::LeftButton, {}, swatch->rect.center().toPoint());
  }
  EXPECT_EQ(current().color, "purple");

  // C shows the two-up compare, Escape goes back to the loupe.
  press(Qt::Key_C);
  EXPECT_EQ(store.mode(), CullViewMode::compare);
  auto* compare = page.findChild<CullCompareView*>();
  ASSERT_TRUE(compare && compare->isVisible());
  press(Qt::Key_Escape);
  EXPECT_EQ(store.mode(), CullViewMode::loupe);

  // Space opens the original at 1:1; Escape closes it.
  press(Qt::Key_Space);
  ASSERT_TRUE(store.showZoom());
  auto* zoom = page.findChild<CullZoomSheet*>();
  ASSERT_TRUE(zoom);
  ASSERT_TRUE(runUntil([&] { return !zoom->loading(); }, 30s));
  EXPECT_FALSE(zoom->usedPreview());
  EXPECT_EQ(zoom->imagePixelSize(), QSize(600, 400));
  EXPECT_EQ(zoom->canvas()->zoom(), 1);
  ASSERT_TRUE(runUntil([&] { return QApplication::activeModalWidget() == zoom; }));
  press(Qt::Key_Escape);
  ASSERT_TRUE(runUntil([&] { return !page.findChild<CullZoomSheet*>(); }));
  EXPECT_FALSE(store.showZoom());

  // Ctrl+Backspace asks to move the photo to the Trash; Return alone removes nothing, the
  // box's action does.
  activateAgain();
  press(Qt::Key_Right);
  const QString trashed = current().path;
  press(Qt::Key_Backspace, Qt::ControlModifier);
  ASSERT_TRUE(store.pendingTrash());
  ASSERT_TRUE(runUntil([&] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }));
  press(Qt::Key_Return);
  ASSERT_TRUE(runUntil([&] { return !store.pendingTrash(); }));
  EXPECT_TRUE(QFile::exists(trashed));
  activateAgain();
  press(Qt::Key_Backspace, Qt::ControlModifier);
  ASSERT_TRUE(store.pendingTrash());
  ASSERT_TRUE(runUntil([&] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }));
  QAbstractButton* moveToTrash =
      DSConfirmBox::actionButton(*qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
  ASSERT_TRUE(moveToTrash);
  moveToTrash->click();
  ASSERT_TRUE(runUntil([&] { return !store.pendingTrash() && !store.isTrashing(); }, 30s));
  EXPECT_FALSE(QFile::exists(trashed));
  EXPECT_TRUE(QFile::exists(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/" + QFileInfo(trashed).fileName()));
  ASSERT_TRUE(store.currentPhoto());
  EXPECT_NE(current().path, trashed);
  EXPECT_EQ(store.current()->summary.photoCount, 299);
  ASSERT_TRUE(runUntil([&] { return !store.isSaving(); }, 30s));

  // The decisions as the session holds them, read back below from the sidecars.
  struct Expected {
    int rating;
    QString label;
  };
  std::map<QString, Expected> expected;  // by sidecar path
  int decided = 0, picked = 0, rejected = 0;
  const auto sidecarOf = [](const CullPhoto& p) {
    // A RAW + JPEG pair shares "name.xmp"; a lone JPEG's names its extension.
    return p.rawPath.isEmpty() ? p.path + ".xmp" : QFileInfo(p.path).path() + "/" + QFileInfo(p.path).completeBaseName() + ".xmp";
  };
  for (const CullPhoto& p : store.allPhotos()) {
    if (p.flag == "reject") {
      expected[sidecarOf(p)] = {-1, "Red"};  // as the sheet promises
      ++rejected;
      continue;
    }
    if (p.flag == "pick") ++picked;
    if (p.flag != "none" || p.rating > 0 || !p.color.isEmpty()) ++decided;
    // Only what the user set: no rating leaves the tag out, as does no colour.
    const QString label = p.color.isEmpty() ? QString() : p.color.left(1).toUpper() + p.color.mid(1);
    if (p.rating > 0 || !label.isEmpty()) expected[sidecarOf(p)] = {p.rating > 0 ? static_cast<int>(p.rating) : -9, label};
  }
  EXPECT_EQ(decided, 14 + 3);  // the burst's pick and three stars, fourteen picks on the way, the labelled photo
  EXPECT_EQ(rejected, 26 + 2);
  const auto at = [&](const QString& photo) {
    for (const CullPhoto& p : store.allPhotos()) {
      if (p.path == photo) return expected.contains(sidecarOf(p)) ? expected.at(sidecarOf(p)) : Expected{-99, {}};
    }
    return Expected{-99, {}};
  };
  EXPECT_EQ(at(best).rating, 5);
  EXPECT_EQ(at(takenBack).rating, -99);
  EXPECT_EQ(at(labelled).label, "Purple");

  // The hand-off, from the top bar.
  auto* workspace = page.findChild<CullWorkspaceView*>();
  ASSERT_TRUE(workspace);
  QTest::mouseClick(&workspace->handoffButton(), Qt::LeftButton);
  auto* sheet = page.findChild<CullHandoffSheet*>();
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(runUntil([&] { return sheet->isVisible(); }));
  QTest::mouseClick(sheet->startButton(), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return sheet->body() == "report"; }, 60s)) << store.errorMessage().value_or("").toStdString();
  ASSERT_TRUE(store.handoffReport());
  EXPECT_TRUE(store.handoffReport()->isClean());
  EXPECT_EQ(store.handoffReport()->selected, picked) << "the picks, as the sheet counts them";
  EXPECT_EQ(store.handoffReport()->rejected, rejected);
  EXPECT_EQ(store.handoffReport()->xmpFiles, static_cast<qint64>(expected.size()));
  EXPECT_EQ(workspace->handoffButton().text(), "再次交接");

  // exiftool reads every sidecar back: the ratings, the rejects as -1, and the label.
  if (QStandardPaths::findExecutable("exiftool").isEmpty()) {
    ADD_FAILURE() << "exiftool is not installed";
  } else {
    QProcess exiftool;
    exiftool.start("exiftool", {"-j", "-n", "-ext", "xmp", "-XMP:Rating", "-XMP:Label", root});
    ASSERT_TRUE(exiftool.waitForFinished(60000));
    const QJsonArray read = QJsonDocument::fromJson(exiftool.readAllStandardOutput()).array();
    EXPECT_EQ(read.size(), static_cast<qsizetype>(expected.size()));
    for (const QJsonValue& value : read) {
      const QJsonObject tags = value.toObject();
      const QString file = tags.value("SourceFile").toString();
      ASSERT_TRUE(expected.contains(file)) << file.toStdString();
      EXPECT_EQ(tags.value("Rating").toInt(-9), expected.at(file).rating) << file.toStdString();
      EXPECT_EQ(tags.value("Label").toString(), expected.at(file).label) << file.toStdString();
    }
  }

  // Closing the sheet and the session: the home page's card reads "已交接".
  const QString id = store.current()->id;
  sheet->close();
  store.closeSession();
  ASSERT_TRUE(runUntil([&] { return !store.overviewLoading() && page.findChild<CullSessionCard*>("cull.sessionCard." + id); },
                       20s));
  EXPECT_EQ(page.findChild<CullSessionCard*>("cull.sessionCard." + id)->statusText(), "已交接");
  ServiceHttp::network().clearConnectionCache();
}

}  // namespace
