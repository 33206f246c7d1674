#include "base/SafeFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

// Whatever a file call fails with, the user reads it in Chinese: never the system's English
// ("File exists").
TEST(SafeFilesText, EveryFailedFileCallReadsInChinese) {
  for (int error = 1; error < 134; ++error) {
    const std::string text = orvane::errnoText(error);
    EXPECT_FALSE(text.empty()) << error;
    EXPECT_FALSE(std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isalpha(c); }))
        << error << ": " << text;
  }
}

}  // namespace
