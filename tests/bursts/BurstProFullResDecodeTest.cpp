/*
 * Checks the decoding of original photos and the cache that keeps the results. The helpers write
 * JPEG, PNG and DNG files of a four-colour picture into a temporary folder; the decoder reads them
 * back, and expectUpright compares one pixel per quadrant, so a wrong turn or swapped channels
 * shows up. Other cases cover broken files, the pixel ceiling, cancellation and the bound on
 * parallel decodes. The cache tests use in-memory frames and no files.
 */
#include "bursts/BurstProFullResCache.h"
#include "bursts/BurstProOriginalDecoder.h"

#include "BurstProFixtures.h"
#include "DngWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#undef signals
#include <vips/vips8>

#include <gtest/gtest.h>

#include <array>

namespace {

using vips::VImage;

using Rgb = std::array<int, 3>;
// An upright picture's quadrants: top-left, top-right, bottom-left, bottom-right.
constexpr std::array<Rgb, 4> kQuadrants = {{{220, 30, 30}, {30, 200, 40}, {40, 50, 210}, {240, 240, 240}}};

// Starts from black and adds each band's colour as an offset. The right and bottom blocks take
// what halving leaves, so odd sizes still add up: a width of 5 gives 2 + 3. The cast is needed
// because linear yields floating-point pixels.
VImage quadrants(int width, int height) {
  const auto block = [](int w, int h, const Rgb& c) {
    return VImage::black(w, h, VImage::option()->set("bands", 3)).linear({1, 1, 1}, {double(c[0]), double(c[1]), double(c[2])});
  };
  const int w = width / 2, h = height / 2;
  const VImage top = block(w, h, kQuadrants[0]).join(block(width - w, h, kQuadrants[1]), VIPS_DIRECTION_HORIZONTAL);
  const VImage bottom = block(w, height - h, kQuadrants[2]).join(block(width - w, height - h, kQuadrants[3]), VIPS_DIRECTION_HORIZONTAL);
  return top.join(bottom, VIPS_DIRECTION_VERTICAL).cast(VIPS_FORMAT_UCHAR);
}

// A JPEG that a viewer honouring its orientation tag (1 or 6) shows as `upright`.
void writeJpeg(const QString& path, const VImage& upright, int orientation) {
  // Orientation 6 asks the viewer for a quarter turn clockwise, so the pixels are turned 270°
  // beforehand: an upright 6000 × 4000 picture is stored as 4000 × 6000.
  VImage stored = orientation == 6 ? upright.rot(VIPS_ANGLE_D270) : upright;
  // Plain assignment shares the underlying image, so the tag is set on a copy; otherwise the
  // caller's picture would carry it too.
  stored = stored.copy();
  stored.set("orientation", orientation);
  stored.jpegsave(QFile::encodeName(path).constData(), VImage::option()->set("Q", 90));
}

// Samples the quadrants' centres, away from the seams where compression and demosaicing mix
// colours. The margin of 40 levels is far below the gap between neighbouring quadrants, such as
// red 220 against 30.
void expectUpright(const QImage& image) {
  const int w = image.width(), h = image.height();
  const std::array<QPoint, 4> centres = {{{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}}};
  for (int q = 0; q < 4; ++q) {
    const QColor c = image.pixelColor(centres[q]);
    EXPECT_NEAR(c.red(), kQuadrants[q][0], 40) << "quadrant " << q;
    EXPECT_NEAR(c.green(), kQuadrants[q][1], 40) << "quadrant " << q;
    EXPECT_NEAR(c.blue(), kQuadrants[q][2], 40) << "quadrant " << q;
  }
}

class BurstProOriginalDecoderTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString file(const QString& name) const { return dir.filePath(name); }
};

TEST_F(BurstProOriginalDecoderTest, JpegAtFullSizeWithOrientationApplied) {
  writeJpeg(file("turned.jpg"), quadrants(6000, 4000), 6);
  writeJpeg(file("upright.jpg"), quadrants(600, 400), 1);
  for (const auto& [name, width, height] : {std::tuple{"turned.jpg", 6000, 4000}, std::tuple{"upright.jpg", 600, 400}}) {
    SCOPED_TRACE(name);
    const auto decoded = BurstProOriginalDecoder::decode(file(name));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->path, file(name));
    EXPECT_EQ(decoded->pixelWidth, width);
    EXPECT_EQ(decoded->pixelHeight, height);
    EXPECT_EQ(decoded->image.size(), QSize(width, height));
    EXPECT_TRUE(decoded->isOriginalFullResolution);
    expectUpright(decoded->image);
  }
  EXPECT_EQ(BurstProOriginalDecoder::decode(file("turned.jpg"))->resolutionBadgeText(), "原片 1:1 · 6000×4000");
}

TEST_F(BurstProOriginalDecoderTest, PngWithAlphaAndTheRawFloor) {
  // Rendered files have no size floor; transparency is shown on white, as in the previews.
  VImage rgba = quadrants(320, 240).bandjoin_const({0});
  rgba.pngsave(QFile::encodeName(file("small.png")).constData());
  const auto png = BurstProOriginalDecoder::decode(file("small.png"));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->pixelSize(), QSizeF(320, 240));
  // The added alpha band is 0 throughout, so this pixel, red in the quadrant picture, has to come
  // out as pure white background.
  EXPECT_EQ(png->image.pixelColor(10, 10), QColor(255, 255, 255));

  // A RAW whose shorter side is 320 or less is no frame; a larger one develops upright.
  ASSERT_TRUE(fixtures::writeDng(QFile::encodeName(file("tiny.dng")).toStdString(), 320, 240, 1, {}, 0, 0));
  EXPECT_FALSE(BurstProOriginalDecoder::decode(file("tiny.dng")));
  const VImage upright = quadrants(480, 360);
  const VImage stored = upright.rot(VIPS_ANGLE_D270);
  // The pixel vector is a temporary that lives until the call returns, so the writer may read
  // through its raw pointer. The stored picture is 360 × 480, and tag 6 brings it back to 480 ×
  // 360.
  ASSERT_TRUE(fixtures::writeBayerDng(QFile::encodeName(file("frame.dng")).toStdString(), burstfixtures::rgbOf(stored).data(),
                                      stored.width(), stored.height(), 6));
  const auto raw = BurstProOriginalDecoder::decode(file("frame.dng"));
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->pixelSize(), QSizeF(480, 360));
  EXPECT_TRUE(raw->isOriginalFullResolution);
  expectUpright(raw->image);
}

TEST_F(BurstProOriginalDecoderTest, BadFilesGiveNothing) {
  writeJpeg(file("whole.jpg"), quadrants(800, 600), 1);
  QFile whole(file("whole.jpg"));
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  const QByteArray bytes = whole.readAll();

  const auto write = [&](const QString& name, const QByteArray& data) {
    QFile out(file(name));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(data);
  };
  write("truncated.jpg", bytes.left(bytes.size() * 6 / 10));
  write("garbage.jpg", QByteArray(4096, 'x'));
  write("table.csv", "1,2,3\n4,5,6\n");
  write("garbage.cr2", QByteArray(4096, 'x'));
  // A header claiming 60000 × 60000 pixels (3.6 gigapixels) over a small file.
  QByteArray huge = bytes;
  // FF C0 opens a baseline JPEG's frame header. Two length bytes and one for precision follow the
  // marker, so the height starts at offset 5 and the width at 7, high byte first: 0xEA60 is 234 ×
  // 256 + 96 = 60000.
  const qsizetype sof = huge.indexOf(QByteArray("\xFF\xC0", 2));
  ASSERT_GT(sof, 0);
  for (int i : {5, 7}) {
    huge[sof + i] = char(0xEA);
    huge[sof + i + 1] = char(0x60);
  }
  write("huge.jpg", huge);
  QDir(dir.path()).mkdir("folder.jpg");

  for (const char* name : {"truncated.jpg", "garbage.jpg", "table.csv", "garbage.cr2", "huge.jpg", "folder.jpg", "missing.jpg"}) {
    SCOPED_TRACE(name);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(BurstProOriginalDecoder::decode(file(name)));
    // Refused from the header: decoding the huge one would take minutes, not a loaded machine's seconds.
    EXPECT_LT(timer.elapsed(), 15000);
  }
}

TEST_F(BurstProOriginalDecoderTest, PastThePixelCeilingAPreviewIsDecoded) {
  writeJpeg(file("big.jpg"), quadrants(300, 200), 6);
  // The picture has 60000 pixels, six times the ceiling passed here, so a smaller one must come
  // back.
  const auto decoded = BurstProOriginalDecoder::decode(file("big.jpg"), nullptr, 10000);
  ASSERT_TRUE(decoded);
  EXPECT_LE(qint64(decoded->pixelWidth) * decoded->pixelHeight, 10000);
  EXPECT_GT(decoded->pixelWidth, decoded->pixelHeight);  // turned upright
  EXPECT_FALSE(decoded->isOriginalFullResolution);
  EXPECT_TRUE(decoded->resolutionBadgeText().startsWith("预览 100% · "));
  expectUpright(decoded->image);
}

TEST(BurstProDecodedImageTest, FullResolutionRuleAndBadge) {
  // A width of 5600 is 93% of 6000, too little although the height is complete; 5700 × 3800 is 95%
  // on both sides and passes. Swapped sides fail despite the equal pixel count, so area alone does
  // not decide.
  EXPECT_FALSE(BurstProOriginalDecoder::isFullResolution(5600, 4000, 6000, 4000));
  EXPECT_TRUE(BurstProOriginalDecoder::isFullResolution(5700, 3800, 6000, 4000));
  EXPECT_FALSE(BurstProOriginalDecoder::isFullResolution(4000, 6000, 6000, 4000));
  const BurstProDecodedImage preview{"/a.jpg", {}, 5600, 3733, false};
  EXPECT_EQ(preview.resolutionBadgeText(), "预览 100% · 5600×3733");
  // Equality leaves the pixels out: one side has a null image, the other a 1 × 1 one.
  EXPECT_EQ(preview, (BurstProDecodedImage{"/a.jpg", QImage(1, 1, QImage::Format_RGB32), 5600, 3733, false}));
}

TEST_F(BurstProOriginalDecoderTest, CancellationAndTheBoundOnDecodesAtOnce) {
  writeJpeg(file("mid.jpg"), quadrants(3000, 2000), 1);
  auto cancelled = std::make_shared<std::atomic<bool>>(true);
  const int before = BurstProOriginalDecoder::startedDecodes();
  EXPECT_FALSE(BurstProOriginalDecoder::decode(file("mid.jpg"), cancelled));

  QList<QFuture<std::optional<BurstProDecodedImage>>> futures;
  for (int i = 0; i < 5; ++i) futures.append(BurstProOriginalDecoder::decodeAsync(file("mid.jpg"), nullptr));
  futures.append(BurstProOriginalDecoder::decodeAsync(file("mid.jpg"), cancelled));
  for (auto& future : futures) future.waitForFinished();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(futures[i].result());
  EXPECT_FALSE(futures.back().result());
  // Seven decodes were asked for, two of them with the flag already set; those two must not count
  // as started.
  EXPECT_EQ(BurstProOriginalDecoder::startedDecodes(), before + 5);
  EXPECT_LE(BurstProOriginalDecoder::peakConcurrentDecodes(), BurstProOriginalDecoder::kMaxConcurrentDecodes);

  // A RAW development cancelled while under way stops at its next stage.
  ASSERT_TRUE(fixtures::writeDng(QFile::encodeName(file("raw.dng")).toStdString(), 1600, 1200, 1, {}, 0, 0));
  ASSERT_TRUE(BurstProOriginalDecoder::decode(file("raw.dng")));
  auto flag = std::make_shared<std::atomic<bool>>(false);
  int stagesAfter = -1;  // stages reported once cancelled; -1 before
  // The first call with developing set raises the flag and moves stagesAfter from -1 to 0; each
  // call after that adds one. A final 0 therefore means that the cancellation happened and no
  // further stage was reported.
  BurstProOriginalDecoder::setRawProgressHookForTests([&](bool developing) {
    if (stagesAfter >= 0) {
      ++stagesAfter;
    } else if (developing) {
      flag->store(true);
      stagesAfter = 0;
    }
  });
  EXPECT_FALSE(BurstProOriginalDecoder::decode(file("raw.dng"), flag));
  // The hook refers to this test's local variables, so it is removed before they go out of scope.
  BurstProOriginalDecoder::setRawProgressHookForTests({});
  EXPECT_EQ(stagesAfter, 0) << (stagesAfter < 0 ? "the development never began" : "it went on past its cancellation");
}

BurstProDecodedImage image(const QString& path, int side = 8) {
  return {path, QImage(side, side, QImage::Format_RGB32), side, side, true};
}

TEST(BurstProFullResCacheTest, LeastRecentlyUsedByCountAndBytes) {
  BurstProFullResCache cache(2);
  cache.store(image("A"), "A");
  cache.store(image("B"), "B");
  // This lookup counts as a use: it leaves B as the oldest, so storing C drops B and not A.
  EXPECT_TRUE(cache.cached("A"));
  cache.store(image("C"), "C");
  EXPECT_TRUE(cache.cached("A"));
  EXPECT_FALSE(cache.cached("B"));
  EXPECT_TRUE(cache.cached("C"));
  // Storing under a path already held replaces the entry, so the count stays at two.
  cache.store(image("C"), "C");
  EXPECT_EQ(cache.count(), 2);
  cache.clear();
  EXPECT_EQ(cache.count(), 0);
  EXPECT_EQ(cache.totalBytes(), 0);
  EXPECT_EQ(BurstProFullResCache(0).maxEntries(), 1);

  // By bytes: three 8 × 8 frames fit, a fourth pushes out the oldest, and one frame larger
  // than the whole budget is not kept at all.
  const qint64 frame = image("x").byteCount();
  BurstProFullResCache budgeted(10, 3 * frame);
  for (const char* path : {"1", "2", "3", "4"}) budgeted.store(image(path), path);
  EXPECT_EQ(budgeted.count(), 3);
  EXPECT_FALSE(budgeted.cached("1"));
  EXPECT_LE(budgeted.totalBytes(), budgeted.byteBudget());
  // A 16 × 16 frame has four times the pixels of an 8 × 8 one, so it exceeds a budget of three.
  budgeted.store(image("big", 16), "big");
  EXPECT_FALSE(budgeted.cached("big"));
  EXPECT_LE(budgeted.totalBytes(), budgeted.byteBudget());
  EXPECT_EQ(BurstProFullResCache::shared().maxEntries(), 2);
}

}  // namespace
