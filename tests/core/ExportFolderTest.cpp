#include "core/ExportFolder.h"
#include "core/Paths.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A save dialog starts in the first of its places that the library does not read.
TEST(ExportFolder, TheFirstPlaceNoRootOfTheLibraryTakesIn) {
  QTemporaryDir home;
  const QString desktop = home.filePath("Desktop"), documents = home.filePath("Documents");
  QDir().mkpath(desktop);
  QDir().mkpath(documents);
  const QStringList places{home.filePath("Missing"), desktop, documents, home.path()};
  const QString exports = Paths::dataDir() + "/Exports";
  const struct {
    QStringList roots;
    QString start;
  } cases[] = {
      {{}, desktop},                                        // a missing place is passed over
      {{home.filePath("Pictures")}, desktop},               // a root beside it
      {{desktop + "/"}, documents},                         // the desktop itself is indexed
      {{desktop, home.filePath("Doc")}, documents},         // a name's prefix is no folder of it
      {{desktop, documents}, home.path()},
      {{home.path()}, exports},                             // the whole home: the program's own folder
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExportFolder::outside(c.roots, places), c.start) << c.roots.join(", ").toStdString();
  }
  EXPECT_TRUE(QDir(exports).exists());
}

}  // namespace
