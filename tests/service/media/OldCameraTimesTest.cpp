#include "media/BoundedFile.h"
#include "media/CaptureTimes.h"
#include "media/ExifDateWalk.h"
#include "media/MediaProbe.h"
#include "media/OldCameraTimes.h"

#include "OldCameraFixtures.h"

#include "MediaFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace orvane;
using namespace oldcameras;

std::string writeTemp(const QTemporaryDir& dir, const std::string& bytes, const char* name = "photo.jpg") {
  const QString path = dir.filePath(name);
  EXPECT_TRUE(fixtures::writeFile(path, QByteArray::fromStdString(bytes)));
  return path.toStdString();
}

struct Case {
  const char* name;
  std::string bytes;
  std::optional<std::string> time;  // what exiftool reads as the original time, and the index now
};

// What the walk reads of each file, and what the index reads in all.
void expectTimes(const std::vector<Case>& cases) {
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = writeTemp(dir, c.bytes);
    EXPECT_EQ(ExifDateWalk::read(path).maker, c.time);
    const auto info = MediaProbe::probe(path, MediaKind::Photo);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->captureTime, c.time);
  }
}

// Each place an old or special camera keeps its time, as the camera lays it out; and what is
// read when the layout is not quite as expected.
TEST(OldCameraTimesTest, ReadsTheTimesOldCamerasKeepOutsideExif) {
  const std::vector<Case> cases{
      {"Olympus picture info in the maker note", olympusJpeg(kOlympusSeconds), kOlympusTime},
      {"Olympus text offset counted from the maker note", olympusJpeg(kOlympusSeconds, {.textFromNote = true}),
       kOlympusTime},
      {"Olympus, newer header with its own byte order", olympusJpeg(kOlympusSeconds, {.newHeader = true}),
       kOlympusTime},
      {"Olympus picture info written as a date", olympusJpeg(0, {.dateText = "1998:10:21 14:32:07"}), kOlympusTime},
      {"Olympus picture info with no TimeDate", olympusJpeg(0, {.dateText = ""}), std::nullopt},
      {"Olympus TimeDate of a clock never set", olympusJpeg(0), std::nullopt},
      {"CIFF directory claiming 65535 entries: those inside its block are read",
       canonJpeg(kCanonSeconds, {.rootCount = 0xffff}), kCanonTime},
      {"Canon CIFF heap in APP0", canonJpeg(kCanonSeconds), kCanonTime},
      {"Canon CIFF, big-endian", canonJpeg(kCanonSeconds, {.bigEndian = true}), kCanonTime},
      {"Canon CIFF, time deeper in a nested directory", canonJpeg(kCanonSeconds, {.nested = true}), kCanonTime},
      {"Reconyx HyperFire", reconyxJpeg(Reconyx::HyperFire), kReconyxTime},
      {"Reconyx UltraFire", reconyxJpeg(Reconyx::UltraFire), kReconyxTime},
      {"Reconyx HyperFire 2", reconyxJpeg(Reconyx::HyperFire2), kReconyxTime},
      {"Reconyx with no real date", reconyxJpeg(Reconyx::HyperFire, 13, 1), std::nullopt},
      {"Reconyx UltraFire with no real date", reconyxJpeg(Reconyx::UltraFire, 2, 30), std::nullopt},
      {"APP12 picture info", app12Jpeg(kOlympusSeconds), kOlympusTime},
  };
  expectTimes(cases);
}

// A standard EXIF original time wins over what a maker note says.
TEST(OldCameraTimesTest, ExifOriginalTimeStillComesFirst) {
  QTemporaryDir dir;
  const std::string path = writeTemp(dir, reconyxJpeg(Reconyx::HyperFire, 1, 13, "2015:05:07 08:08:31"));
  EXPECT_EQ(ExifDateWalk::read(path).maker, kReconyxTime);
  EXPECT_EQ(MediaProbe::probe(path, MediaKind::Photo)->captureTime, std::optional<std::string>("2015:05:07 08:08:31"));
}

// Offsets and lengths that lead outside their block or the file: nothing is read from them.
TEST(OldCameraTimesTest, HostileOffsetsAndLoopsReadNothing) {
  const std::vector<Case> cases{
      {"maker note longer than the file", olympusJpeg(kOlympusSeconds, {.noteSize = 0xfffffff0u}), std::nullopt},
      {"maker note past the file", olympusJpeg(kOlympusSeconds, {.noteAt = 0x7ffffff0u}), std::nullopt},
      {"text block past the file", olympusJpeg(kOlympusSeconds, {.textAt = 0xfffffff0u}), std::nullopt},
      {"text block longer than the file", olympusJpeg(kOlympusSeconds, {.textSize = 0xfffffff0u}), std::nullopt},
      {"maker note directory of 65535 entries", olympusJpeg(kOlympusSeconds, {.noteEntries = 0xffff}), std::nullopt},
      {"CIFF directory start past the block", canonJpeg(kCanonSeconds, {.rootDirStart = 0xfffffff0u}), std::nullopt},
      {"CIFF header length past the segment", canonJpeg(kCanonSeconds, {.headerLength = 0xfffffff0u}), std::nullopt},
      {"CIFF subdirectory larger than its block", canonJpeg(kCanonSeconds, {.subSize = 0xfffffff0u}), std::nullopt},
      {"CIFF time record past its block", canonJpeg(kCanonSeconds, {.timeAt = 0xfffffff0u}), std::nullopt},
      {"Reconyx note cut before its time", reconyxJpeg(Reconyx::HyperFire, 1, 13, {}, 30), std::nullopt},
  };
  expectTimes(cases);
}

// Every fixture cut at every length and garbled byte by byte, word by word and at random:
// never a crash, a time read whole or not at all, and any time read a real date.
TEST(OldCameraTimesTest, TruncatedAndGarbledLayoutsNeverMisread) {
  struct Layout {
    const char* name;
    std::string bytes;
    std::string time;
  };
  const std::vector<Layout> layouts{
      {"Olympus", olympusJpeg(kOlympusSeconds), kOlympusTime},
      {"Olympus, newer header", olympusJpeg(kOlympusSeconds, {.newHeader = true}), kOlympusTime},
      {"Canon CIFF", canonJpeg(kCanonSeconds, {.nested = true}), kCanonTime},
      {"Reconyx HyperFire", reconyxJpeg(Reconyx::HyperFire), kReconyxTime},
      {"Reconyx UltraFire", reconyxJpeg(Reconyx::UltraFire), kReconyxTime},
      {"Reconyx HyperFire 2", reconyxJpeg(Reconyx::HyperFire2), kReconyxTime},
      {"APP12", app12Jpeg(kOlympusSeconds), kOlympusTime},
  };
  QTemporaryDir dir;
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    const std::size_t metadata = metadataLength(layout.bytes);
    ASSERT_GT(metadata, 20u);
    const std::string path = dir.filePath("fuzz.jpg").toStdString();
    for (std::size_t size = 0; size <= metadata; ++size) {
      ASSERT_TRUE(fixtures::writeFile(QString::fromStdString(path), QByteArray::fromStdString(layout.bytes.substr(0, size))));
      const auto time = ExifDateWalk::read(path).maker;
      if (size == metadata) {
        EXPECT_EQ(time, layout.time);
      } else if (time) {
        EXPECT_EQ(*time, layout.time) << "cut at " << size;
      }
    }
    // A garbled copy must read nothing or a real date.
    const auto check = [&](const std::string& bytes, const std::string& how) {
      ASSERT_TRUE(fixtures::writeFile(QString::fromStdString(path), QByteArray::fromStdString(bytes)));
      if (const auto time = ExifDateWalk::read(path).maker) {
        ASSERT_EQ(time->size(), 19u) << how;
        EXPECT_TRUE(CaptureTimes::wallSeconds(*time)) << *time << " " << how;
      }
    };
    // Each byte, then each run of four (a whole count, offset or length), set to the values
    // that break bounds arithmetic.
    for (std::size_t at = 2; at < metadata; ++at) {
      for (const unsigned char g : {0x00, 0xff, 0x7f, 0x80, 0x01}) {
        std::string bytes = layout.bytes;
        bytes[at] = static_cast<char>(g);
        check(bytes, "byte " + std::to_string(at) + " = " + std::to_string(g));
      }
      for (const char* word : {"\xff\xff\xff\xff", "\xf0\xff\xff\x7f", "\x00\x00\x00\x80", "\xfe\xff\x00\x00"}) {
        std::string bytes = layout.bytes;
        bytes.replace(at, std::min<std::size_t>(4, metadata - at), word, std::min<std::size_t>(4, metadata - at));
        check(bytes, "word at " + std::to_string(at));
      }
    }
    // And a few hundred copies with several bytes changed at once, the same ones every run.
    std::mt19937 random(20261216);
    for (int round = 0; round < 300; ++round) {
      std::string bytes = layout.bytes;
      const int changes = 1 + static_cast<int>(random() % 6);
      for (int i = 0; i < changes; ++i) bytes[2 + random() % (metadata - 2)] = static_cast<char>(random() & 0xff);
      check(bytes, "round " + std::to_string(round));
    }
  }
}

TEST(OldCameraTimesTest, PictureInfoTextForms) {
  const struct {
    const char* text;
    std::optional<std::string> time;
  } cases[] = {
      {"[picture info] Resolution=1 TimeDate=908980327 Shutter=1/60", kOlympusTime},
      {"TimeDate=908980327", kOlympusTime},
      {"TimeDate=908980327\r\nShutter=1", kOlympusTime},
      {"TimeDate=1998/10/21 14:32:07", kOlympusTime},
      {"TimeDate=908980327x", std::nullopt},
      {"TimeDate=99999999999", std::nullopt},
      {"TimeDate=4294967295", std::nullopt},
      {"TimeDate=", std::nullopt},
      {"TimeDate=1998:02:31 10:00:00", std::nullopt},
      {"Time=908980327", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(OldCameraTimes::pictureInfo(c.text), c.time) << c.text;
}

}  // namespace
