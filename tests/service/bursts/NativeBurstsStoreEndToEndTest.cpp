#include "index/Indexer.h"

#include "bursts/NativeBurstsStore.h"

#include "EventLoop.h"
#include "InProcessService.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray read(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A burst of five frames 0.2 s apart and a single, indexed by the real service; the store
// keeps the recommended frame, sends the rest to the desktop Trash and brings them back.
TEST(NativeBurstsStoreEndToEnd, TrashOfTheUnkeptFramesLandsInTheTrashAndUndoBringsThemBackByteForByte) {
  QTemporaryDir tmp;
  InProcessService service(tmp.path());
  ASSERT_TRUE(service.start());
  const QString root = tmp.path() + "/Library";
  QStringList frames;
  for (int i = 0; i < 5; ++i) {
    frames << root + QStringLiteral("/Day/IMG_%1.JPG").arg(i);
    ASSERT_TRUE(fixtures::writeJpeg(frames.back(), 80 + i, 60,
                                    {.dateTimeOriginal = "2024:01:08 09:30:00", .model = "EOS R5",
                                     .subSecTimeOriginal = QString::number(i * 2)}));
  }
  ASSERT_TRUE(fixtures::writeJpeg(root + "/Day/Single.JPG", 80, 60,
                                  {.dateTimeOriginal = "2024:01:08 12:00:00", .model = "EOS R5"}));
  orvane::Indexer indexer(service.db, service.context.dataDir);
  indexer.registerRoot(root.toStdString(), "custom", "library");
  indexer.scanRoot(root.toStdString(), nullptr);
  QMap<QString, QByteArray> originals;
  for (const auto& f : frames) originals[f] = read(f);

  NativeBurstsStore store(service.url(""));
  await(store.loadLibraryBursts(false));
  ASSERT_EQ(store.groups().size(), 1u);
  const BurstSequenceGroup group = store.groups()[0];
  ASSERT_EQ(group.frames.size(), 5u);
  EXPECT_GT(store.liveDBRevision(), 0);
  const QSet<QString> kept = store.keptPaths(group);
  ASSERT_EQ(kept.size(), 1);

  await(store.trashUnselected(group));
  EXPECT_EQ(store.toastMessage(), "其余 4 张已移入回收站");
  EXPECT_TRUE(store.groups().empty());
  ASSERT_TRUE(store.lastTrashBatchID());
  const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
  for (const auto& f : frames) {
    if (kept.contains(f)) continue;
    EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
    const QString name = QFileInfo(f).fileName();
    EXPECT_TRUE(QFileInfo::exists(trash + "/info/" + name + ".trashinfo")) << name.toStdString();
  }

  await(store.undoLastTrash());
  EXPECT_EQ(store.toastMessage(), "已恢复 4 张连拍照片");
  EXPECT_FALSE(store.lastTrashBatchID());
  for (const auto& f : frames) EXPECT_EQ(read(f), originals[f]) << f.toStdString();
  ASSERT_EQ(store.groups().size(), 1u);
  EXPECT_EQ(store.groups()[0].frames.size(), 5u);
}

}  // namespace
