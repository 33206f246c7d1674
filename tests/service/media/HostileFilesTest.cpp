#include "media/CaptureTimes.h"
#include "media/MediaProbe.h"
#include "media/PngChunks.h"
#include "media/ThumbnailRenderer.h"

#include "MediaFixtures.h"
#include "MultiPictureJpeg.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orvane;

namespace {

// 80 bytes of Matroska under a photo's name: exiv2 picks its reader by the bytes, and its
// Matroska reader aborts the process on them (its QuickTime, RIFF and ASF readers loop).
const unsigned char kMatroska[] = {
    0x1a, 0x45, 0xdf, 0xa3, 0xa3, 0x42, 0x86, 0x81, 0x01, 0x42, 0xf7, 0x81, 0x01, 0x42, 0xf2, 0x81,
    0x04, 0x42, 0xf3, 0x00, 0x00, 0x00, 0xff, 0x88, 0x6d, 0x61, 0x74, 0x72, 0x6f, 0x73, 0x6b, 0x61,
    0x42, 0x87, 0x81, 0x04, 0x42, 0x85, 0x81, 0x02, 0x18, 0x53, 0x80, 0x67, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x0a, 0x0f, 0x11, 0x4d, 0x9b, 0x74, 0xc0, 0xbf, 0x84, 0xa6, 0xe0, 0x15, 0x6b, 0x4d,
    0xbb, 0x8b, 0x53, 0xab, 0x84, 0x15, 0x49, 0xa9, 0x66, 0x53, 0xac, 0x81, 0xa1, 0x4d, 0xbb, 0x8b};

// A PNG's signature and header, then a text chunk that claims 2 GB and holds a few bytes:
// libpng took 2 GB of memory for it.
QByteArray pngClaimingATwoGigabyteChunk() {
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  png += QByteArray("\x00\x00\x00\x0dIHDR\x00\x00\x00\x40\x00\x00\x00\x30\x08\x02\x00\x00\x00\x2e\x29\xeb\x48", 25);
  png += QByteArray("\x7f\xff\x00\x00tEXtComment\x00", 16) + QByteArray(64, 'x');
  return png;
}

}  // namespace

// Files made to break the readers: each is refused or read as far as it goes, and the process
// lives on.
TEST(HostileFilesTest, EachIsRefusedCleanly) {
  QTemporaryDir dir;
  const auto file = [&](const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(fixtures::writeFile(path, bytes));
    return path.toStdString();
  };

  const std::string video = file("clip.jpg", QByteArray(reinterpret_cast<const char*>(kMatroska), sizeof kMatroska));
  const auto probed = MediaProbe::probe(video, MediaKind::Photo);
  if (probed) {
    EXPECT_FALSE(probed->captureTime);
  }
  EXPECT_FALSE(MediaProbe::readPosition(video, {}));
  EXPECT_THROW(CaptureTimes::readTags(video), std::runtime_error);
  EXPECT_THROW(CaptureTimes::rewritten(std::string(reinterpret_cast<const char*>(kMatroska), sizeof kMatroska), {}),
               std::runtime_error);

  const std::string bomb = file("bomb.png", pngClaimingATwoGigabyteChunk());
  EXPECT_FALSE(PngChunks::fitTheFile(bomb));
  EXPECT_EQ(ThumbnailRenderer::claimedPixels(bomb), 0);
  EXPECT_EQ(ThumbnailRenderer::render(bomb, 240).outcome, ThumbnailRenderer::Outcome::Unsupported);

  // A sound PNG, and files that are no PNG at all, pass.
  QImage picture(64, 48, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  ASSERT_TRUE(picture.save(dir.filePath("sound.png"), "PNG"));
  EXPECT_TRUE(PngChunks::fitTheFile(dir.filePath("sound.png").toStdString()));
  EXPECT_EQ(ThumbnailRenderer::render(dir.filePath("sound.png").toStdString(), 32).outcome,
            ThumbnailRenderer::Outcome::Rendered);
  EXPECT_TRUE(PngChunks::fitTheFile(file("photo.jpg", fixtures::jpeg(8, 8))));

  // A camera preview cut off halfway: its pixels are read as far as they go.
  const QByteArray preview = fixtures::jpeg(600, 400);
  const std::string cut = file("cut.jpg", QByteArray::fromStdString(fixtures::withMultiPicturePreview(
                                              fixtures::jpeg(1200, 800).toStdString(),
                                              preview.left(preview.size() / 2).toStdString(), 0x010002)));
  const cv::Mat pixels = ThumbnailRenderer::previewPixels(cut, 300);
  if (!pixels.empty()) {
    EXPECT_EQ(pixels.size(), cv::Size(300, 200));
  }
  EXPECT_EQ(ThumbnailRenderer::render(cut, 300).outcome, ThumbnailRenderer::Outcome::Rendered);
}
