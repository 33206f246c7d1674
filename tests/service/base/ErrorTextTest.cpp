#include "base/ErrorText.h"
#include "base/SafeFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

namespace {

using orvane::errnoText;
using orvane::exceptionText;

bool hasChinese(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0xE3 && c <= 0xE9) return true;
  }
  return false;
}

// No system error reaches a user in the system's (English) words: every errno has ours.
TEST(ErrorText, EveryErrnoIsToldInTheUsersWords) {
  for (int error = 1; error < 134; ++error) {
    const std::string text = errnoText(error);
    EXPECT_TRUE(hasChinese(text)) << error << ": " << text;
    EXPECT_EQ(text.find(std::strerror(error)), std::string::npos) << error << ": " << text;
  }
  EXPECT_EQ(errnoText(EEXIST), "目标位置已有同名文件，未覆盖。");  // the writers' "File exists"
  EXPECT_EQ(errnoText(ENOSPC), "磁盘已满。");
}

TEST(ErrorText, ExceptionsAreToldByWhatTheyMean) {
  const std::string fallback = "写入失败。";
  const struct {
    const char* name;
    std::exception_ptr thrown;
    std::string text;
  } cases[] = {
      {"system error", std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category())), "磁盘已满。"},
      {"filesystem error",
       std::make_exception_ptr(std::filesystem::filesystem_error("x", std::make_error_code(std::errc::permission_denied))),
       "没有写入这个文件夹的权限。"},
      {"out of memory", std::make_exception_ptr(std::bad_alloc()), "内存不足，无法完成这项操作。"},
      {"a library's words", std::make_exception_ptr(std::runtime_error("File exists")), fallback},
      {"our own words", std::make_exception_ptr(std::runtime_error("旁车文件无法读取，未改动。")), "旁车文件无法读取，未改动。"},
  };
  for (const auto& c : cases) {
    try {
      std::rethrow_exception(c.thrown);
    } catch (const std::exception& e) {
      EXPECT_EQ(exceptionText(e, fallback), c.text) << c.name;
    }
  }
}

// A file that is gone is not told as its folder being gone: the user looks in the right place.
TEST(ErrorText, AMissingFileIsToldApartFromAMissingFolder) {
  QTemporaryDir tmp;
  const std::string folder = tmp.path().toStdString();
  const std::string missingFile = folder + "/gone.jpg";
  const std::string inMissingFolder = folder + "/Gone/a.jpg";
  std::string out, error;
  EXPECT_FALSE(orvane::readWholeFile(missingFile, out, error, 1 << 20));
  EXPECT_EQ(error, "文件已不存在。");
  EXPECT_FALSE(orvane::readWholeFile(inMissingFolder, out, error, 1 << 20));
  EXPECT_EQ(error, "文件所在的文件夹已不存在。");
  EXPECT_FALSE(orvane::createFile(inMissingFolder, "x", 0600, false, error));
  EXPECT_EQ(error, "文件所在的文件夹已不存在。");
  try {
    throw std::filesystem::filesystem_error("x", missingFile, std::make_error_code(std::errc::no_such_file_or_directory));
  } catch (const std::exception& e) {
    EXPECT_EQ(exceptionText(e), "文件已不存在。");
  }
  // Without a path nothing tells which.
  EXPECT_EQ(errnoText(ENOENT), "文件或文件夹已不存在。");
}

}  // namespace
