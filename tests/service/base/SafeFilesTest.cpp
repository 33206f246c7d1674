#include "base/SafeFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string pattern(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 + i / 251);
  return bytes;
}

}  // namespace

// A photo's new bytes written in pieces (its rewritten head, then the original's own bytes)
// come back exactly, at any length, over a stale twin of the same name, with the mode asked
// for; in the folder of a memory file system too.
TEST(SafeFiles, WriteInPiecesKeepsEveryByteAndLengthWhereverItLands) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  std::vector<std::string> folders{tmp.path().toStdString()};
  QTemporaryDir shm("/dev/shm/orvane-safefiles-XXXXXX");
  if (shm.isValid()) folders.push_back(shm.path().toStdString());
  const std::vector<std::pair<std::size_t, std::size_t>> sizes{
      {1, 0}, {4095, 1}, {4096, 0}, {700, 3397}, {65'000, 880'123}, {1, 8191}, {3 << 20, 17}};
  for (const auto& folder : folders) {
    for (const auto& [head, tail] : sizes) {
      SCOPED_TRACE(folder + " " + std::to_string(head) + "+" + std::to_string(tail));
      const std::string path = folder + "/.photo.jpg.orvane-tmp";
      std::string error;
      ASSERT_TRUE(orvane::writeNewFile(path, std::string(5000, 'x'), 0644, false, error)) << error;
      const std::string a = pattern(head, 'a');
      const std::string b = pattern(tail, 'q');
      ASSERT_TRUE(orvane::writeNewFile(path, {a, b}, 0640, false, error)) << error;
      ASSERT_TRUE(orvane::syncFile(path, error)) << error;
      std::string back;
      ASSERT_TRUE(orvane::readWholeFile(path, back, error, off_t{1} << 30)) << error;
      EXPECT_EQ(back.size(), head + tail);
      EXPECT_TRUE(back == a + b);
      struct stat st {};
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
  }
}

// A twin that cannot be made is a failure with its reason, and nothing is left behind.
TEST(SafeFiles, WriteIntoAMissingFolderFailsWithItsReason) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const std::string path = tmp.path().toStdString() + "/gone/.photo.jpg.orvane-tmp";
  std::string error;
  EXPECT_FALSE(orvane::writeNewFile(path, {pattern(10'000, 'z')}, 0644, false, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(path));
}
