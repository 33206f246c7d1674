#include "LibraryRoutesTest.h"

#include "history/NativeOperationHistoryStore.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {

using namespace std::chrono_literals;

using HistoryEndToEndTest = LibraryRoutesTest;

// The user's path: three photos to the Trash, the history shows the batch file by file, a
// confirmed undo brings them back to the folder and the index, a second one finds it done.
TEST_F(HistoryEndToEndTest, TrashedPhotosComeBackThroughTheHistoryStore) {
  QStringList files;
  for (int i = 0; i < 3; ++i) {
    write(QString("Trip/p%1.jpg").arg(i), photo(i));
    files << path(QString("Trip/p%1.jpg").arg(i));
  }
  scan();
  const HttpReply moved = await(ServiceHttp::postJson(service.url("api/macos/trash"),
                                                      {{"file_paths", QJsonArray::fromStringList(files)}}, 30s));
  ASSERT_EQ(moved.status, 200);

  NativeOperationHistoryStore store(service.url(""));
  await(store.loadOperations());
  ASSERT_EQ(store.operations().size(), 1u);
  const OperationHistorySummary op = store.operations()[0];
  EXPECT_EQ(op.kind, "trash");
  EXPECT_TRUE(op.canUndo);
  ASSERT_TRUE(store.detail());
  EXPECT_EQ(store.detail()->entries.size(), 3u);

  await(store.undo(op));
  EXPECT_EQ(store.undoNotice(), "已安全还原 3 项");
  for (const auto& file : files) EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
  EXPECT_EQ(store.operations()[0].status, "undone");
  EXPECT_FALSE(store.operations()[0].canUndo);

  await(store.undo(op));
  EXPECT_EQ(store.undoNotice(), "该记录已完成撤销");
}

}  // namespace
