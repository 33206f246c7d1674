#include "media/ExifDateWalk.h"
#include "media/MediaProbe.h"

#include "MediaFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using namespace orvane;

constexpr const char* kModified = "2001:02:03 04:05:06";
constexpr const char* kOriginal = "2002:02:03 04:05:06";
constexpr const char* kDigitized = "2003:02:03 04:05:06";

// A hand-made TIFF structure: IFD0 (DateTime, the EXIF pointer, fillers) at 8, the EXIF
// directory (DateTimeOriginal, DateTimeDigitized, fillers) after it, then the three dates.
// Overrides put wrong offsets where cameras and damage put them.
struct Layout {
  bool little = true;
  int firstFillers = 0;  // exiv2 refuses a directory of more than 256 entries
  int exifFillers = 0;
  std::optional<std::uint32_t> exifAt;
  std::optional<std::uint32_t> originalAt;
  std::uint32_t firstNext = 0;
  std::optional<std::uint32_t> exifBack;  // an EXIF pointer inside the EXIF directory
};

class Bytes {
 public:
  explicit Bytes(bool little) : little_(little) {}
  void u16(std::uint32_t v) { put(v, 2); }
  void u32(std::uint32_t v) { put(v, 4); }
  void entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    u16(tag);
    u16(type);
    u32(count);
    u32(value);
  }
  std::string out;

 private:
  void put(std::uint32_t v, int size) {
    for (int i = 0; i < size; ++i) {
      const int shift = little_ ? 8 * i : 8 * (size - 1 - i);
      out.push_back(static_cast<char>((v >> shift) & 0xff));
    }
  }
  bool little_;
};

std::string tiff(const Layout& l) {
  const std::uint32_t firstCount = 2 + l.firstFillers;
  const std::uint32_t exifCount = 2 + l.exifFillers + (l.exifBack ? 1 : 0);
  const std::uint32_t exif = 8 + 2 + 12 * firstCount + 4;
  const std::uint32_t data = exif + 2 + 12 * exifCount + 4;
  Bytes b(l.little);
  b.out = l.little ? std::string("II*\0", 4) : std::string("MM\0*", 4);
  b.u32(8);
  b.u16(firstCount);
  b.entry(0x0132, 2, 20, data);
  b.entry(0x8769, 4, 1, l.exifAt.value_or(exif));
  for (int i = 0; i < l.firstFillers; ++i) b.entry(0xc000 + i, 3, 1, 7);
  b.u32(l.firstNext);
  b.u16(exifCount);
  b.entry(0x9003, 2, 20, l.originalAt.value_or(data + 20));
  b.entry(0x9004, 2, 20, data + 40);
  if (l.exifBack) b.entry(0x8769, 4, 1, *l.exifBack);
  for (int i = 0; i < l.exifFillers; ++i) b.entry(0xc000 + i, 3, 1, 7);
  b.u32(0);
  for (const char* date : {kModified, kOriginal, kDigitized}) b.out.append(date, 20);  // with its NUL
  return b.out;
}

// A JPEG whose EXIF segment holds the structure; the picture itself does not matter here.
std::string jpeg(const std::string& structure, const std::string& before = {}) {
  const std::string payload = std::string("Exif\0\0", 6) + structure;
  const std::size_t length = payload.size() + 2;
  return before + "\xff\xd8\xff\xe1" + char(length >> 8) + char(length & 0xff) + payload + "\xff\xd9";
}

struct Case {
  const char* name;
  std::string bytes;
  std::optional<std::string> original, digitized, modified;
  std::optional<std::string> captureTime;  // what the index reads in all
};

// What exiftool reads of each (checked by hand), and what the index now reads: the dates a
// camera wrote, wherever exiv2 gives up, and nothing from offsets that lead past the file.
TEST(ExifDateWalkTest, ReadsTheDatesOfDirectoriesExiv2GivesUpOn) {
  const std::string refused = tiff({.firstFillers = 298});
  const std::vector<Case> cases{
      {"a sound JPEG", jpeg(tiff({})), kOriginal, kDigitized, kModified, kOriginal},
      {"IFD0 of 300 entries, refused by exiv2", jpeg(refused), kOriginal, kDigitized, kModified, kOriginal},
      {"the same as a TIFF", refused, kOriginal, kDigitized, kModified, kOriginal},
      {"big-endian", jpeg(tiff({.little = false, .firstFillers = 298})), kOriginal, kDigitized, kModified, kOriginal},
      {"EXIF directory refused, IFD0 read: the original time still wins", jpeg(tiff({.exifFillers = 298})), kOriginal,
       kDigitized, kModified, kOriginal},
      {"bytes before the JPEG's start", jpeg(refused, std::string(4, '\0')), kOriginal, kDigitized, kModified,
       kOriginal},
      {"original's offset past the file", jpeg(tiff({.firstFillers = 298, .originalAt = 0xffffff00u})), std::nullopt,
       kDigitized, kModified, kDigitized},
      {"EXIF pointer past the file", jpeg(tiff({.firstFillers = 298, .exifAt = 0x7ffffff0u})), std::nullopt,
       std::nullopt, kModified, kModified},
      {"directories pointing back at themselves",
       jpeg(tiff({.firstFillers = 298, .firstNext = 8, .exifBack = 8})), kOriginal, kDigitized, kModified,
       kOriginal},
      {"not a picture", std::string(200, 'x'), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.filePath("photo.jpg").toStdString();
    ASSERT_TRUE(fixtures::writeFile(QString::fromStdString(path), QByteArray::fromStdString(c.bytes)));
    const ExifDates dates = ExifDateWalk::read(path);
    EXPECT_EQ(dates.original, c.original);
    EXPECT_EQ(dates.digitized, c.digitized);
    EXPECT_EQ(dates.modified, c.modified);
    const auto info = MediaProbe::probe(path, MediaKind::Photo);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->captureTime, c.captureTime);
  }
}

// A directory cut short by the end of the file: every entry up to the cut is read, nothing
// beyond it, at every length.
TEST(ExifDateWalkTest, TruncatedFilesEndTheWalkCleanly) {
  const std::string whole = jpeg(tiff({.firstFillers = 298}));
  QTemporaryDir dir;
  const std::string path = dir.filePath("cut.jpg").toStdString();
  bool sawDates = false;
  for (std::size_t size = 0; size <= whole.size(); size += 7) {
    ASSERT_TRUE(fixtures::writeFile(QString::fromStdString(path), QByteArray::fromStdString(whole.substr(0, size))));
    const ExifDates dates = ExifDateWalk::read(path);
    // A date is read whole or not at all.
    for (const auto& d : {dates.original, dates.digitized, dates.modified}) {
      if (d) {
        EXPECT_EQ(d->size(), 19u);
      }
    }
    sawDates = sawDates || dates.original.has_value();
  }
  EXPECT_TRUE(sawDates);
  // Cut inside IFD0's long list of entries: the EXIF pointer, its second entry, was read,
  // but the directory it names lies past the cut.
  ASSERT_TRUE(fixtures::writeFile(QString::fromStdString(path), QByteArray::fromStdString(whole.substr(0, 200))));
  EXPECT_FALSE(ExifDateWalk::read(path).original);
}

}  // namespace
