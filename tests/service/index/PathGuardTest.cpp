#include "index/PathGuard.h"

#include "base/Volumes.h"
#include "http/RequestBody.h"

#include "TestEnvironment.h"

#include <QScopeGuard>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace orvane;
namespace fs = std::filesystem;

namespace {

// root/ with a.jpg, sub/b.jpg, .hidden/c.jpg, a folder link and a file link to outside/, and
// rootlink → root, a root the user may have chosen as a link.
class PathGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    base = fs::path(dir_.path().toStdString());
    for (const char* folder : {"root/sub", "root/.hidden", "outside"}) fs::create_directories(base / folder);
    for (const char* file : {"root/a.jpg", "root/sub/b.jpg", "root/.hidden/c.jpg", "outside/a.jpg", "outside/secret.jpg"}) {
      std::ofstream(base / file) << "x";
    }
    fs::create_directory_symlink(base / "outside", base / "root/linkdir");
    fs::create_symlink(base / "outside/secret.jpg", base / "root/link.jpg");
    fs::create_directory_symlink(base / "root", base / "rootlink");
  }
  std::string at(const std::string& relative) const { return (base / relative).string(); }

  QTemporaryDir dir_;
  fs::path base;
  Scanner walker{{}};
};

// The library's guard over an index of the test's own. `mine` (with the service's data folder)
// lies in the home folder, "elsewhere" beside it: neither home nor volume.
class LibraryGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    elsewhere = fs::path(TestEnvironment::root().toStdString()) / "elsewhere";
    fs::create_directories(elsewhere / "sub");
  }
  void TearDown() override { Volumes::setSources({}); }

  void addRoot(const std::string& root) {
    db.write([&](Connection& c) {
      c.prepare("INSERT INTO roots (root_path, added_at, updated_at) VALUES (?1, 0, 0)").bind(1, root).run();
    });
  }
  PathGuard library() { return PathGuard::ofLibrary(db.reader(), dataDir); }
  bool confined(const std::string& path) { return library().confines(PathGuard::resolve(path)); }
  bool userPlace(const std::string& path) { return PathGuard::isUserPlace(db.reader(), dataDir, PathGuard::resolve(path)); }

  QTemporaryDir dir_;
  const std::string home = std::getenv("HOME");
  const std::string mine = dir_.path().toStdString();
  const std::string dataDir = dir_.filePath("core").toStdString();
  Database db{dir_.filePath("index.sqlite").toStdString()};
  fs::path elsewhere;
};

}  // namespace

TEST(PathGuardText, RefusesRelativePathsNulBytesAndParentSteps) {
  const struct {
    std::string path;
    bool refused;
  } cases[] = {
      {"/a/b.jpg", false}, {"/a/..b/b...jpg", false}, {"/a/.../b.jpg", false}, {"/", false},
      {"a/b.jpg", true},   {"", true},                {"/a/../b.jpg", true},   {"/a/..", true},
      {std::string("/a/link.jpg\0/../b.jpg", 21), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PathGuard::textFault(c.path) != nullptr, c.refused);
    if (c.refused) {
      EXPECT_THROW(PathGuard::requestPath(c.path, "path"), http::Refusal);
    }
  }
}

TEST_F(PathGuardTest, OnlyResolvedPathsInsideTheResolvedRootsAreConfined) {
  const PathGuard guard({at("rootlink")});
  EXPECT_EQ(guard.resolvedInside(at("rootlink/a.jpg")), at("root/a.jpg"));
  EXPECT_EQ(guard.resolvedInside(at("root/sub/b.jpg")), at("root/sub/b.jpg"));
  EXPECT_EQ(guard.resolvedInside(at("root")), at("root"));
  EXPECT_FALSE(guard.resolvedInside(at("root/linkdir/secret.jpg")));
  EXPECT_FALSE(guard.resolvedInside(at("root/link.jpg")));
  EXPECT_FALSE(guard.resolvedInside(at("root/linkdir/../a.jpg")));  // the link's "..", not the root's
  EXPECT_FALSE(guard.resolvedInside(at("outside/a.jpg")));
  EXPECT_FALSE(PathGuard({}).resolvedInside(at("root/a.jpg")));

  // For a move the folder is resolved and the file itself is not followed.
  EXPECT_EQ(guard.realFileInside(at("rootlink/link.jpg")), at("root/link.jpg"));
  EXPECT_EQ(guard.realFileInside(at("rootlink/sub/b.jpg")), at("root/sub/b.jpg"));
  EXPECT_FALSE(guard.realFileInside(at("root/linkdir/secret.jpg")));
  EXPECT_FALSE(guard.realFileInside(at("outside/a.jpg")));
}

TEST_F(PathGuardTest, WatcherPathsCountOnlyWhereAWalkOfTheRootsComes) {
  for (const std::string root : {"root", "rootlink"}) {
    SCOPED_TRACE(root);
    const PathGuard guard({at(root)});
    const struct {
      std::string path;
      bool folder;
      bool reached;
    } cases[] = {
        {root, true, true},
        {root + "/a.jpg", false, true},
        {root + "/sub", true, true},
        {root + "/sub/b.jpg", false, true},
        {root + "/.hidden", true, false},
        {root + "/.hidden/c.jpg", false, false},
        {root + "/linkdir", true, false},
        {root + "/linkdir/secret.jpg", false, false},
        {"outside/a.jpg", false, false},
        {"outside", true, false},
    };
    for (const auto& c : cases) EXPECT_EQ(guard.walkReaches(at(c.path), c.folder, walker), c.reached) << c.path;
  }
}

TEST_F(LibraryGuardTest, AHomeRootReachesNoTrashNorTheProgramsOwnFolders) {
  addRoot(home);
  const std::string data = std::getenv("XDG_DATA_HOME");
  const std::string uid = std::to_string(::getuid());
  fs::create_directories(data + "/Trash/files");
  fs::create_directory_symlink(data + "/Trash/files", mine + "/bin");
  const struct {
    std::string path;
    bool reached;
  } cases[] = {
      {mine + "/a.jpg", true},
      {data + "/Trash", false},
      {data + "/Trash/files/a.jpg", false},
      {mine + "/bin/a.jpg", false},  // a link into the Trash
      {dataDir, false},
      {dataDir + "/thumbs/a.jpg", false},
      {data + "/orvane-core/a.jpg", false},
      {std::string(std::getenv("XDG_CACHE_HOME")) + "/Orvane/a.jpg", false},
      // A volume's Trash, wherever the volume is.
      {mine + "/Card/.Trash-" + uid + "/files/a.jpg", false},
      {mine + "/Card/.Trash-0", false},
      {mine + "/Card/.Trash/" + uid + "/files/a.jpg", false},
      {mine + "/Card/.Trash", false},
      // Only those names: other folders of like names are the user's.
      {mine + "/Card/.Trash-/a.jpg", true},
      {mine + "/Card/.Trash-1000x/a.jpg", true},
      {mine + "/Card/.Trashcan/a.jpg", true},
      {mine + "/Card/Trash-1000/a.jpg", true},
      {mine + "/Trash/files/a.jpg", true},
      {mine + "/a.Trash/a.jpg", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(confined(c.path), c.reached);
    EXPECT_EQ(userPlace(c.path), c.reached);
  }
}

TEST_F(LibraryGuardTest, TheProgramsFoldersAreKeptOutWhereverTheirNamesLead) {
  // XDG_DATA_HOME named through a link: a request's path is resolved, so must they be.
  const std::string data = std::getenv("XDG_DATA_HOME");
  fs::create_directories(data + "/Trash/files");
  const fs::path link = fs::path(mine) / "data-link";
  fs::create_directory_symlink(data, link);
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(link.string()));
  const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data)); });
  addRoot(home);
  EXPECT_FALSE(confined(data + "/Trash/files/a.jpg"));
  EXPECT_FALSE(confined(link.string() + "/Trash/files/a.jpg"));
  EXPECT_FALSE(userPlace(data + "/Trash/files"));
  EXPECT_TRUE(confined(data + "/a.jpg"));
}

TEST_F(LibraryGuardTest, ARootCountsOnlyWhileItLeadsToAUserPlace) {
  fs::create_directories(mine + "/Pictures");
  const std::string link = mine + "/link";
  fs::create_directory_symlink(mine + "/Pictures", link);
  addRoot(link);
  addRoot("/");
  addRoot(std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files");
  EXPECT_EQ(library().roots(), std::vector<std::string>{link});
  EXPECT_TRUE(confined(link + "/a.jpg"));

  // Pointed since at a folder that is neither in the home folder nor on a volume: the root
  // leads nowhere, and a folder in it is no user place to make a root of.
  fs::remove(link);
  fs::create_directory_symlink(elsewhere, link);
  EXPECT_TRUE(library().roots().empty());
  for (const fs::path& path : {fs::path(link) / "a.jpg", elsewhere / "a.jpg"}) {
    EXPECT_FALSE(confined(path.string())) << path;
  }
  EXPECT_FALSE(userPlace(link + "/sub"));
  EXPECT_FALSE(userPlace((elsewhere / "sub").string()));
  fs::remove(link);
  fs::create_directory_symlink("/usr/share", link);
  EXPECT_TRUE(library().roots().empty());
  EXPECT_FALSE(userPlace(link + "/doc"));

  // A root on a volume counts while the volume is mounted.
  const fs::path media = fs::path(TestEnvironment::root().toStdString()) / "media";
  const fs::path card = media / "CARD";
  fs::create_directories(card / "DCIM");
  const std::string mountInfo = dir_.filePath("mountinfo").toStdString();
  const auto plugIn = [&](bool mounted) {
    std::ofstream table(mountInfo);
    table << "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n";
    if (mounted) table << "90 28 8:17 / " << card.string() << " rw,nosuid - exfat /dev/fake-sdb1 rw\n";
  };
  plugIn(true);
  Volumes::setSources({.mountInfo = mountInfo, .userFolders = {media.string() + "/"}});
  addRoot((card / "DCIM").string());
  EXPECT_EQ(library().roots(), std::vector<std::string>{(card / "DCIM").string()});
  EXPECT_TRUE(confined((card / "DCIM/a.jpg").string()));
  EXPECT_FALSE(confined((card / ".Trash-1000/a.jpg").string()));
  plugIn(false);
  EXPECT_TRUE(library().roots().empty());
  EXPECT_FALSE(userPlace((card / "DCIM").string()));
}
