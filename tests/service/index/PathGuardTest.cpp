#include "index/PathGuard.h"

#include "http/RequestBody.h"

#include <QTemporaryDir>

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
