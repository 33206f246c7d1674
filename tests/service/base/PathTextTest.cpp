#include "base/PathText.h"

#include <gtest/gtest.h>

using namespace orvane;

TEST(PathText, IsUnderCountsTheFolderItselfAndNeverASiblingWithTheSamePrefix) {
  struct Case {
    const char* path;
    const char* folder;
    bool under;
  };
  const Case cases[] = {
      {"/a/b", "/a/b", true},     {"/a/b/c.jpg", "/a/b", true}, {"/a/b/c.jpg", "/a/b/", true},
      {"/a/bc/d.jpg", "/a/b", false}, {"/a/b", "/a/b/c", false}, {"/a", "/", true},
      {"/", "/", true},           {"a/b", "/", false},          {"/a/b", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isUnder(c.path, c.folder), c.under) << c.path << " in " << c.folder;
}

TEST(PathText, PartsOfAPath) {
  EXPECT_EQ(parentOf("/a/b.jpg"), "/a");
  EXPECT_EQ(parentOf("/a/b/"), "/a");
  EXPECT_EQ(parentOf("/a"), "/");
  EXPECT_EQ(parentOf("/"), "/");
  EXPECT_EQ(parentOf("name"), "/");

  EXPECT_EQ(lastPathComponent("/a/b.jpg"), "b.jpg");
  EXPECT_EQ(lastPathComponent("/a/b/"), "b");
  EXPECT_EQ(lastPathComponent("/"), "/");
  EXPECT_EQ(lastPathComponent("name"), "name");

  EXPECT_EQ(lowerExtension("/a/IMG_1.JPG"), "jpg");
  EXPECT_EQ(lowerExtension("/a.b/IMG_1"), "");
  EXPECT_EQ(lowerExtension("/a/.profile"), "");
  EXPECT_EQ(lowerExtension("/a/照片.HeIc"), "heic");
  EXPECT_EQ(withoutExtension("/a/IMG_1.JPG"), "/a/IMG_1");
  EXPECT_EQ(withoutExtension("/a.b/IMG_1"), "/a.b/IMG_1");
  EXPECT_EQ(withoutExtension("/a/.profile"), "/a/.profile");
  EXPECT_EQ(withoutExtension("IMG.tar.gz"), "IMG.tar");

  EXPECT_EQ(joinPath("/", "a"), "/a");
  EXPECT_EQ(joinPath("/a", "b"), "/a/b");
  EXPECT_EQ(withoutTrailingSlashes("/a//"), "/a");
  EXPECT_EQ(withoutTrailingSlashes("/"), "/");
  EXPECT_EQ(lowerAscii("ÄB照c"), "Äb照c");
}
