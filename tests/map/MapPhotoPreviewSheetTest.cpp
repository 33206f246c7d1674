/*
 * Checks what the preview sheet of a map photo shows and what its buttons open. Two tests give the
 * sheet a loader from the test support, run the event loop until a picture or a failure is there,
 * and read back the subtitle, notice and buttons. The last test calls the static file check
 * directly on files in a temporary directory.
 */
#include "MapCanvasTestSupport.h"

#include "map/MapPhotoPreviewSheet.h"
#include "map/MapThumbnail.h"

#include "design/DSPillButton.h"
#include "photolibrary/PhotoLibraryImageProvider.h"
#include "thumbnails/ThumbnailLoader.h"

#include "EventLoop.h"
#include "ManualClock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Loader = TestThumbnails;

}  // namespace

TEST(MapPhotoPreviewSheet, FileFallsBackToASmallerThumbnail) {
  Loader l;
  const MapPhotoPoint photo = maptest::photoAt("/nowhere/IMG_1.jpg", 31.2, 121.4);
  QImage small(600, 400, QImage::Format_RGB32);
  small.fill(Qt::darkCyan);
  // Nothing exists at the photo's path, so this 600-pixel entry is the picture the sheet has to
  // fall back to. It goes in before the sheet is made, because making the sheet starts the load.
  l.memory->insert(ThumbnailLoader::keyFor(mapThumbnailURL(photo.filePath, 600)), small);
  MapPhotoPreviewSheet sheet(photo, nullptr, &l.loader);
  ASSERT_TRUE(runUntil([&] { return !sheet.image().isNull() || sheet.failed(); }, std::chrono::seconds(30)));
  EXPECT_EQ(sheet.image().size(), QSize(600, 400));
  EXPECT_FALSE(sheet.showsFailure());
  // Made larger, the picture is fitted to the larger stage.
  sheet.resize(1400, 1000);
  sheet.show();
  drainEvents();
  // The picture is 600 wide, so a width above 1000 proves that it is scaled up and not just
  // centred.
  EXPECT_GT(sheet.shownImageSize().width(), 1000);
  QStringList titles;
  for (DSPillButton* b : sheet.actions()) titles << b->text();
  // Sorted so that the order of the buttons does not matter.
  titles.sort();
  EXPECT_EQ(titles, (QStringList{"在文件管理器显示", "打开原图"}));
  EXPECT_TRUE(sheet.subtitle().startsWith("2024.05.01 · "));
}

TEST(MapPhotoPreviewSheet, LibraryItemOpensTheLibrarysFolderAndNeverAsksTheService) {
  Loader l;
  MapPhotoPoint photo = MapPhotoPoint::make("phasset://ABC", "iCloud · 05.01 08:00", std::nullopt, std::nullopt,
                                            QStringLiteral("iCloud"), 31.2, 121.4, std::nullopt, 12.0, std::nullopt,
                                            std::nullopt, std::nullopt);
  MapPhotoPreviewSheet sheet(photo, nullptr, &l.loader);
  ASSERT_TRUE(runUntil([&] { return sheet.failed(); }));
  EXPECT_TRUE(sheet.showsFailure());  // the drive symbol over its text
  EXPECT_EQ(l.library.asked.load(), 1);
  // The name holds a date and time, but the capture time is nullopt: the subtitle does not take
  // one from the name.
  EXPECT_EQ(sheet.subtitle(), "时间未知 · — · 相机未知");
  ASSERT_EQ(sheet.actions().size(), 1);
  DSPillButton* open = sheet.actions().front();
  EXPECT_EQ(open->text(), "在系统相册打开");
  ASSERT_TRUE(open->isEnabled());

  QTemporaryDir pictures;
  const QString library = pictures.filePath("Photos Library.photoslibrary");
  const QByteArray before = qgetenv("ORVANE_PHOTOS_LIBRARY");
  qputenv("ORVANE_PHOTOS_LIBRARY", library.toUtf8());
  QStringList opened;
  bool opens = true;
  // Stands in for the file manager and answers inside the click with the current value of opens,
  // so the notice can be read right after it.
  sheet.setFolderOpener([&](const QString& folder, FileManager::Done done) {
    opened << folder;
    done(opens);
  });
  // No library on this computer yet, a file manager that cannot open it, then one that does.
  open->click();
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(sheet.notice(), "无法打开系统相册的文件夹");
  ASSERT_TRUE(QDir().mkpath(library));
  opens = false;
  open->click();
  EXPECT_EQ(sheet.notice(), "无法打开系统相册的文件夹");
  opens = true;
  open->click();
  // Three clicks leave two entries: while the folder did not exist, the opener was not called.
  EXPECT_EQ(opened, (QStringList{library, library}));
  EXPECT_EQ(sheet.notice(), "");
  if (before.isEmpty()) qunsetenv("ORVANE_PHOTOS_LIBRARY");
  else qputenv("ORVANE_PHOTOS_LIBRARY", before);
}

TEST(MapPhotoPreviewSheet, OpensOnlyRealPicturesAndVideos) {
  QTemporaryDir dir;
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(dir.filePath("real.jpg")));
  QFile fake(dir.filePath("script.jpg"));
  ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
  fake.write("#!/bin/sh\necho hi\n");
  fake.close();
  EXPECT_TRUE(MapPhotoPreviewSheet::canOpen(dir.filePath("real.jpg")));
  // The .jpg ending is not enough, the content has to be a picture too.
  EXPECT_FALSE(MapPhotoPreviewSheet::canOpen(dir.filePath("script.jpg")));
  EXPECT_FALSE(MapPhotoPreviewSheet::canOpen(dir.filePath("missing.jpg")));
  EXPECT_FALSE(MapPhotoPreviewSheet::canOpen(dir.path()));
}
