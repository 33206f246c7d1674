#include "core/Paths.h"
#include "design/DSPillButton.h"
#include "duplicates/CenteredCapsuleActionView.h"
#include "duplicates/CenteredPillBadge.h"
#include "duplicates/DuplicateGroupCellView.h"
#include "duplicates/DuplicatePhotoTile.h"
#include "duplicates/DuplicateTileButton.h"
#include "duplicates/NativeDuplicatesStore.h"
#include "duplicates/NativeDuplicatesTable.h"
#include "duplicates/NativeDuplicatesView.h"
#include "duplicates/NativeFolderMergeSectionView.h"
#include "duplicates/NativeFolderMergeStore.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "MediaFixtures.h"
#include "QStringPrinter.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using fixtures::Exif;

// A photographer's camera folder and a backup of it made with the times kept (cp -p): the
// duplicates page keeps the camera's copies, keeps the backup's as backups (no cleanup moves
// them, the user may pick one by hand), says on every card which copy lies where, and the
// folder merge names its two directions apart.
TEST(DuplicatesWalkthrough, TheCameraFolderKeepsItsCopiesAndEveryCardTellsTheCopiesApart) {
  CoreServiceProcess service;
  QDir(service.dataDir()).removeRecursively();
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  const QString root = Paths::home() + "/Pictures/Walk46";
  QDir(root).removeRecursively();
  const QString camera = root + "/相机/2024-10-02 外滩";
  const QString backup = root + "/备份/2024-10-02 外滩";
  const QDateTime shot(QDate(2024, 10, 2), QTime(18, 0));
  for (int i = 0; i < 4; ++i) {
    const QString name = QString("IMG_%1.JPG").arg(120 + i, 4, 10, QLatin1Char('0'));
    const QByteArray bytes =
        fixtures::jpeg(320 + i, 240, Exif{"2024:10:02 18:0" + QString::number(i) + ":00", "X-T5"});
    for (const QString& folder : {camera, backup}) {
      ASSERT_TRUE(fixtures::writeFile(folder + "/" + name, bytes));
      QFile file(folder + "/" + name);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      ASSERT_TRUE(file.setFileTime(shot.addSecs(i), QFileDevice::FileModificationTime));
    }
  }
  ASSERT_TRUE(service.scanFolder(root)) << service.output().toStdString();

  NativeDuplicatesStore store(service.baseUrl());
  int refreshed = 0;
  NativeDuplicatesView view(store, false, [&] { ++refreshed; });
  view.resize(1300, 900);
  view.show();
  await(store.load(true));
  ASSERT_EQ(store.groups().size(), 4u) << store.errorMessage().value_or("").toStdString();
  for (const DuplicateExactGroup& group : store.groups()) {
    EXPECT_TRUE(group.keep.filePath.startsWith(camera)) << group.keep.filePath.toStdString();
    EXPECT_TRUE(group.toDelete.empty());
    ASSERT_EQ(group.keptBackupCount(), 1);
    EXPECT_TRUE(group.keptBackups->front().filePath.startsWith(backup));
  }

  ASSERT_TRUE(runUntil([&] { return view.table() && !view.table()->onscreenCards().empty(); }));
  DuplicateGroupCellView* card = view.table()->onscreenCards().front();
  EXPECT_EQ(card->title(), "完全相同 · 共 2 份 · 1 份在备份中，不参与一键清理");
  EXPECT_FALSE(card->cleanGroupButton()->isVisible());
  EXPECT_EQ(card->tile(0)->roleBadge()->text(), "保留母本");
  EXPECT_EQ(card->tile(0)->folderButton()->text().trimmed(), "本机 · 相机/2024-10-02 外滩");
  EXPECT_EQ(card->tile(1)->roleBadge()->text(), "备份副本");
  EXPECT_EQ(card->tile(1)->folderButton()->text().trimmed(), "本机 · 备份/2024-10-02 外滩");
  EXPECT_EQ(card->tile(1)->folderButton()->toolTip(), store.groups().front().keptBackups->front().filePath);

  // The one-click cleanup has nothing to move: the backup stays whole.
  await(view.cleanupAll());
  EXPECT_EQ(view.trashDialog(), nullptr);
  EXPECT_TRUE(store.toastMessage().value_or("").contains("4 个副本在备份中")) << store.toastMessage().value_or("").toStdString();

  // Picked by hand, a backup's copy goes, after a confirmation that says it is a backup's.
  const DuplicateExactGroup cleaned = store.groups().front();
  ASSERT_TRUE(card->tile(1)->trashButton()->isVisible());
  ASSERT_TRUE(runUntil([&] { return card->tile(1)->trashButton()->isEnabled(); }));  // once the plan is over
  card->tile(1)->trashButton()->click();
  ASSERT_TRUE(runUntil([&] { return view.trashDialog() != nullptr; }));
  EXPECT_TRUE(view.trashDialog()->informativeText().contains("备份中的副本")) << view.trashDialog()->informativeText().toStdString();
  for (QAbstractButton* button : view.trashDialog()->buttons()) {
    if (button->text() == "移入回收站") button->click();
  }
  ASSERT_TRUE(runUntil([&] { return !store.isCleaning() && store.groups().size() == 3; }, 30s));
  EXPECT_TRUE(QFileInfo::exists(cleaned.keep.filePath));
  EXPECT_FALSE(QFileInfo::exists(cleaned.keptBackups->front().filePath));
  EXPECT_EQ(refreshed, 1);

  // The folder merge: the camera folder is the suggested target, and the two buttons differ.
  view.setSubMode(DuplicatesSubModeRow::Mode::folderMerge);
  ASSERT_TRUE(runUntil([&] { return !view.mergeStore().pairs().empty() && !view.mergeSection()->mergeButtons().isEmpty(); },
                       30s));
  QStringList titles;
  for (DSPillButton* button : view.mergeSection()->mergeButtons()) titles << button->text();
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (QStringList{"智能合并到「备份/2024-10-02 外滩」", "智能合并到「相机/2024-10-02 外滩」（推荐）"}));
  QDir(root).removeRecursively();
}

}  // namespace
