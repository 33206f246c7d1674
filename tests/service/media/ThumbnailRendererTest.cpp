#include "media/ThumbnailRenderer.h"

#include "DngWriter.h"
#include "MultiPictureJpeg.h"

// glib names struct fields "signals", which Qt defines as a keyword.
#undef signals
#include <opencv2/imgproc.hpp>
#include <vips/vips8>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "MediaFixtures.h"

#include <QTemporaryDir>

#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using fixtures::withMultiPicturePreview;
using fixtures::writeDng;
using orvane::ThumbnailRenderer;
using vips::VImage;

namespace {

using Rgb = std::array<int, 3>;
// The four quadrants of an upright test picture: top-left, top-right, bottom-left, bottom-right.
const std::array<Rgb, 4> kQuadrants = {{{220, 30, 30}, {30, 200, 40}, {40, 50, 210}, {240, 240, 240}}};

struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  VImage image() { return VImage::new_from_memory(rgb.data(), rgb.size(), width, height, 3, VIPS_FORMAT_UCHAR); }
};

Pixels quadrants(int width, int height) {
  Pixels p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb& c = kQuadrants[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
      std::copy(c.begin(), c.end(), p.rgb.begin() + (static_cast<size_t>(y) * width + x) * 3);
    }
  }
  return p;
}

// The stored pixels that a viewer honouring EXIF orientation o shows as `upright`.
Pixels storedFor(int o, const Pixels& upright) {
  const bool swap = o >= 5;
  Pixels s{swap ? upright.height : upright.width, swap ? upright.width : upright.height, {}};
  s.rgb.resize(upright.rgb.size());
  for (int sy = 0; sy < s.height; ++sy) {
    for (int sx = 0; sx < s.width; ++sx) {
      const int W = s.width, H = s.height;
      const std::array<std::pair<int, int>, 8> shown = {{{sx, sy},
                                                         {W - 1 - sx, sy},
                                                         {W - 1 - sx, H - 1 - sy},
                                                         {sx, H - 1 - sy},
                                                         {sy, sx},
                                                         {H - 1 - sy, sx},
                                                         {H - 1 - sy, W - 1 - sx},
                                                         {sy, W - 1 - sx}}};
      const auto [dx, dy] = shown[o - 1];
      std::copy_n(upright.rgb.begin() + (static_cast<size_t>(dy) * upright.width + dx) * 3, 3,
                  s.rgb.begin() + (static_cast<size_t>(sy) * W + sx) * 3);
    }
  }
  return s;
}

VImage decoded(const ThumbnailRenderer::Result& result) {
  EXPECT_EQ(result.outcome, ThumbnailRenderer::Outcome::Rendered) << result.detail;
  return VImage::new_from_buffer(result.jpeg.data(), result.jpeg.size(), "").copy_memory();
}

bool near(const std::vector<double>& pixel, const Rgb& expected, int tolerance) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(pixel.at(i) - expected[i]) > tolerance) return false;
  }
  return true;
}

// The picture shows the four quadrant colours where an upright viewer expects them.
void expectUpright(const VImage& image, int tolerance = 45) {
  const int w = image.width(), h = image.height();
  const std::array<std::pair<int, int>, 4> centres = {{{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}}};
  for (int q = 0; q < 4; ++q) {
    const auto pixel = image.getpoint(centres[q].first, centres[q].second);
    EXPECT_TRUE(near(pixel, kQuadrants[q], tolerance))
        << "quadrant " << q << " is " << pixel[0] << "," << pixel[1] << "," << pixel[2];
  }
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::string jpegBytes(Pixels& pixels, int orientation = 1) {
  VImage image = pixels.image().copy();
  if (orientation != 1) image.set("orientation", orientation);
  VipsBlob* blob = image.jpegsave_buffer(VImage::option()->set("Q", 95));
  std::string bytes(static_cast<const char*>(blob->area.data), blob->area.length);
  vips_area_unref(VIPS_AREA(blob));
  return bytes;
}


// A short MPEG-4 video of `frame`, shown turned clockwise by `rotation` degrees: `count`
// frames at 25 per second, the first `blackLead` of them black.
void writeVideo(const std::string& path, Pixels frame, double rotation, int count = 5, int blackLead = 0) {
  AVFormatContext* out = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&out, nullptr, "mp4", path.c_str()), 0);
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  ASSERT_NE(codec, nullptr);
  AVStream* stream = avformat_new_stream(out, nullptr);
  AVCodecContext* encoder = avcodec_alloc_context3(codec);
  encoder->width = frame.width;
  encoder->height = frame.height;
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder->time_base = {1, 25};
  encoder->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_GLOBAL_HEADER;
  encoder->global_quality = FF_QP2LAMBDA * 2;
  ASSERT_GE(avcodec_open2(encoder, codec, nullptr), 0);
  avcodec_parameters_from_context(stream->codecpar, encoder);
  stream->time_base = encoder->time_base;
  if (rotation != 0) {
    auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
    av_display_rotation_set(matrix, rotation);
  }
  ASSERT_GE(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
  ASSERT_GE(avformat_write_header(out, nullptr), 0);

  AVFrame* yuv = av_frame_alloc();
  yuv->format = AV_PIX_FMT_YUV420P;
  yuv->width = frame.width;
  yuv->height = frame.height;
  av_frame_get_buffer(yuv, 0);
  SwsContext* toYuv = sws_getContext(frame.width, frame.height, AV_PIX_FMT_RGB24, frame.width, frame.height,
                                     AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  const uint8_t* source[1] = {frame.rgb.data()};
  const int stride[1] = {frame.width * 3};
  sws_scale(toYuv, source, stride, 0, frame.height, yuv->data, yuv->linesize);
  sws_freeContext(toYuv);

  AVPacket* packet = av_packet_alloc();
  auto drain = [&] {
    while (avcodec_receive_packet(encoder, packet) == 0) {
      av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
      packet->stream_index = stream->index;
      av_interleaved_write_frame(out, packet);
    }
  };
  AVFrame* black = av_frame_clone(yuv);
  av_frame_make_writable(black);
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane == 0 ? frame.height : (frame.height + 1) / 2;
    for (int row = 0; row < rows; ++row)
      std::fill_n(black->data[plane] + row * black->linesize[plane], black->linesize[plane], plane == 0 ? 16 : 128);
  }
  for (int i = 0; i < count; ++i) {
    AVFrame* shown = i < blackLead ? black : yuv;
    shown->pts = i;
    avcodec_send_frame(encoder, shown);
    drain();
  }
  av_frame_free(&black);
  avcodec_send_frame(encoder, nullptr);
  drain();
  av_write_trailer(out);
  avio_closep(&out->pb);
  av_packet_free(&packet);
  av_frame_free(&yuv);
  avcodec_free_context(&encoder);
  avformat_free_context(out);
}

class ThumbnailRendererTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ThumbnailRenderer::initialise(); }
  std::string file(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }
  QTemporaryDir dir_;
};

TEST_F(ThumbnailRendererTest, JpegOfEveryOrientationComesOutUprightWithoutTheTag) {
  const Pixels upright = quadrants(120, 80);
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE("orientation " + std::to_string(o));
    Pixels stored = storedFor(o, upright);
    VImage image = stored.image().copy();
    image.set("orientation", o);
    const std::string path = file("o" + std::to_string(o) + ".jpg");
    image.jpegsave(path.c_str(), VImage::option()->set("Q", 95));
    ASSERT_EQ(VImage::new_from_file(path.c_str()).get_int("orientation"), o);

    const VImage thumb = decoded(ThumbnailRenderer::render(path, 60));
    EXPECT_EQ(thumb.width(), 60);
    EXPECT_EQ(thumb.height(), 40);
    expectUpright(thumb);
    EXPECT_EQ(thumb.get_typeof("exif-data"), 0u);
  }
}

TEST_F(ThumbnailRendererTest, EveryPhotoFormatBecomesJpegOfTheAskedEdge) {
  Pixels upright = quadrants(300, 200);
  for (const std::string ext : {"png", "tif", "webp", "gif", "heic"}) {
    SCOPED_TRACE(ext);
    const std::string path = file("photo." + ext);
    try {
      upright.image().write_to_file(path.c_str(), ext == "heic" ? VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC) : nullptr);
    } catch (const vips::VError& e) {
      ADD_FAILURE() << "cannot write the fixture: " << e.what();
      continue;
    }
    const auto result = ThumbnailRenderer::render(path, 120);
    ASSERT_EQ(result.jpeg.substr(0, 3), std::string("\xFF\xD8\xFF"));
    const VImage thumb = decoded(result);
    EXPECT_EQ(thumb.width(), 120);
    EXPECT_EQ(thumb.height(), 80);
    expectUpright(thumb);
  }
}

// A grey main picture and a quadrant preview: which one made the thumbnail shows.
TEST_F(ThumbnailRendererTest, JpegTakesTheCameraPreviewOnlyWhenItServes) {
  constexpr uint32_t kLarge = 0x010002, kDisparity = 0x020002;
  struct Case {
    std::string name;
    int orientation, previewWidth, previewHeight, size;
    uint32_t type;
    int64_t offsetShift;
    bool fromPreview;
  };
  const Case cases[] = {
      {"large enough", 1, 600, 400, 300, kLarge, 0, true},
      {"turned by the main picture's orientation 2", 2, 600, 400, 300, kLarge, 0, true},
      {"turned by the main picture's orientation 3", 3, 600, 400, 300, kLarge, 0, true},
      {"turned by the main picture's orientation 4", 4, 600, 400, 300, kLarge, 0, true},
      {"turned by the main picture's orientation 5", 5, 600, 400, 300, kLarge, 0, true},
      {"turned by the main picture's orientation 6", 6, 600, 400, 300, kLarge, 0, true},
      {"turned by the main picture's orientation 7", 7, 600, 400, 300, kLarge, 0, true},
      {"turned by the main picture's orientation 8", 8, 600, 400, 300, kLarge, 0, true},
      {"decoded at a quarter", 1, 1800, 1200, 300, kLarge, 0, true},
      {"smaller than asked", 1, 600, 400, 700, kLarge, 0, false},
      {"another frame shape", 1, 600, 338, 300, kLarge, 0, false},
      {"not a thumbnail", 1, 600, 400, 300, kDisparity, 0, false},
      {"pointing past the end", 1, 600, 400, 300, kLarge, 1 << 20, false},
      {"pointing into the main picture", 1, 600, 400, 300, kLarge, -40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pixels grey{1200, 800, std::vector<uint8_t>(1200 * 800 * 3, 128)};
    Pixels storedMain = storedFor(c.orientation, grey);
    Pixels storedPreview = storedFor(c.orientation, quadrants(c.previewWidth, c.previewHeight));
    const std::string path = file("camera.jpg");
    std::ofstream(path, std::ios::binary) << withMultiPicturePreview(jpegBytes(storedMain, c.orientation),
                                                                     jpegBytes(storedPreview), c.type, c.offsetShift);
    const VImage thumb = decoded(ThumbnailRenderer::render(path, c.size));
    EXPECT_EQ(thumb.width(), c.size);
    EXPECT_NEAR(thumb.height(), c.size * 2 / 3, 1);
    if (c.fromPreview) {
      expectUpright(thumb);
    } else {
      EXPECT_TRUE(near(thumb.getpoint(thumb.width() / 4, thumb.height() / 4), {128, 128, 128}, 6));
    }
    // The scene run reads the same preview as pixels, never encoded; without one it renders.
    const cv::Mat pixels = ThumbnailRenderer::previewPixels(path, c.size);
    ASSERT_EQ(!pixels.empty(), c.fromPreview);
    if (c.fromPreview) {
      ASSERT_EQ(pixels.type(), CV_8UC3);
      EXPECT_EQ(pixels.cols, thumb.width());
      EXPECT_EQ(pixels.rows, thumb.height());
      cv::Mat rgb;
      cv::cvtColor(pixels, rgb, cv::COLOR_BGR2RGB);
      expectUpright(VImage::new_from_memory(rgb.data, rgb.total() * 3, rgb.cols, rgb.rows, 3, VIPS_FORMAT_UCHAR)
                        .copy_memory(),
                    12);
    }
  }
}

TEST_F(ThumbnailRendererTest, TransparencyBecomesWhite) {
  std::vector<uint8_t> clear(40 * 40 * 4, 0);
  VImage::new_from_memory(clear.data(), clear.size(), 40, 40, 4, VIPS_FORMAT_UCHAR).pngsave(file("clear.png").c_str());
  const VImage thumb = decoded(ThumbnailRenderer::render(file("clear.png"), 20));
  EXPECT_TRUE(near(thumb.getpoint(10, 10), {255, 255, 255}, 3));
}

TEST_F(ThumbnailRendererTest, LongerEdgeIsAtMostTheAskedSizeAndNeverEnlarged) {
  struct Case {
    int width, height, size, expectedWidth, expectedHeight;
  };
  const Case cases[] = {{300, 200, 100, 100, 67}, {200, 300, 100, 67, 100}, {300, 200, 300, 300, 200},
                        {300, 200, 1000, 300, 200}, {300, 200, 1, 1, 1},    {64, 64, 48, 48, 48},
                        // Strips a scaled decode would leave no pixel wide (libvips aborted on those).
                        {1, 2000, 256, 1, 256},     {2000, 1, 256, 256, 1},   {7, 3000, 240, 1, 240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.size));
    Pixels p = quadrants(c.width, c.height);
    const std::string path = file("size.jpg");
    p.image().jpegsave(path.c_str());
    const VImage thumb = decoded(ThumbnailRenderer::render(path, c.size));
    EXPECT_EQ(thumb.width(), c.expectedWidth);
    EXPECT_EQ(thumb.height(), c.expectedHeight);
  }
}

TEST_F(ThumbnailRendererTest, RawUsesTheCameraPreviewTurnedByTheRawOrientation) {
  Pixels preview = quadrants(240, 160);
  // The preview is stored unrotated, as cameras write it; the RAW says "turn 90° clockwise".
  Pixels storedPreview = storedFor(6, preview);
  VipsBlob* blob = storedPreview.image().jpegsave_buffer(VImage::option()->set("Q", 95));
  const std::string jpeg(static_cast<const char*>(blob->area.data), blob->area.length);
  vips_area_unref(VIPS_AREA(blob));
  writeDng(file("preview.dng"), 320, 240, 6, jpeg, storedPreview.width, storedPreview.height);

  const VImage thumb = decoded(ThumbnailRenderer::render(file("preview.dng"), 120));
  EXPECT_EQ(thumb.width(), 120);
  EXPECT_EQ(thumb.height(), 80);
  expectUpright(thumb);
}

TEST_F(ThumbnailRendererTest, RawWithoutPreviewIsDecodedFromTheSensorAndTurned) {
  writeDng(file("sensor.dng"), 320, 240, 6, {}, 0, 0);
  const VImage thumb = decoded(ThumbnailRenderer::render(file("sensor.dng"), 100));
  EXPECT_EQ(thumb.width(), 75);
  EXPECT_EQ(thumb.height(), 100);
}

// "rawfix": the sensor data unless the camera's preview is at least the asked size.
TEST_F(ThumbnailRendererTest, DecodingTheRawTakesThePreviewOnlyWhenItIsLargeEnough) {
  Pixels preview = quadrants(120, 80);
  VipsBlob* blob = preview.image().jpegsave_buffer(VImage::option()->set("Q", 95));
  const std::string jpeg(static_cast<const char*>(blob->area.data), blob->area.length);
  vips_area_unref(VIPS_AREA(blob));
  writeDng(file("small-preview.dng"), 320, 240, 1, jpeg, preview.width, preview.height);
  const auto deadline = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(10); };

  // Without it the small preview serves, never enlarged.
  VImage thumb = decoded(ThumbnailRenderer::render(file("small-preview.dng"), 200, deadline(), false));
  EXPECT_EQ(thumb.width(), 120);
  expectUpright(thumb);
  // With it the grey sensor image is developed (half size: 160 × 120).
  thumb = decoded(ThumbnailRenderer::render(file("small-preview.dng"), 200, deadline(), true));
  EXPECT_EQ(thumb.width(), 160);
  EXPECT_EQ(thumb.height(), 120);
  const std::vector<double> corner = thumb.getpoint(2, 2);
  const std::vector<double> opposite = thumb.getpoint(thumb.width() - 3, thumb.height() - 3);
  EXPECT_NEAR(corner[0], opposite[0], 12) << "one grey, not the preview's quadrants";
  // A preview as large as asked is the camera's picture either way.
  thumb = decoded(ThumbnailRenderer::render(file("small-preview.dng"), 100, deadline(), true));
  EXPECT_EQ(thumb.width(), 100);
  expectUpright(thumb);
}

TEST_F(ThumbnailRendererTest, VideoShowsItsFirstFrameUpright) {
  writeVideo(file("clip.mp4"), quadrants(160, 120), 0);
  VImage thumb = decoded(ThumbnailRenderer::render(file("clip.mp4"), 80));
  EXPECT_EQ(thumb.width(), 80);
  EXPECT_EQ(thumb.height(), 60);
  expectUpright(thumb);

  // A phone's portrait clip: landscape frames and "turn 90° clockwise" in the container.
  writeVideo(file("portrait.mov"), storedFor(6, quadrants(120, 160)), 90);
  thumb = decoded(ThumbnailRenderer::render(file("portrait.mov"), 80));
  EXPECT_EQ(thumb.width(), 60);
  EXPECT_EQ(thumb.height(), 80);
  expectUpright(thumb);
}

// The frame a tenth of the way in, so a clip's fade from black does not make its thumbnail.
TEST_F(ThumbnailRendererTest, VideoShowsTheFrameATenthOfTheWayIn) {
  writeVideo(file("fade.mp4"), quadrants(160, 120), 0, 50, 3);
  expectUpright(decoded(ThumbnailRenderer::render(file("fade.mp4"), 80)));

  // Cut off halfway: still a thumbnail or a clean refusal, never a crash.
  std::filesystem::copy_file(file("fade.mp4"), file("cut.mp4"));
  std::filesystem::resize_file(file("cut.mp4"), std::filesystem::file_size(file("cut.mp4")) / 2);
  const auto cut = ThumbnailRenderer::render(file("cut.mp4"), 80);
  EXPECT_TRUE(cut.outcome == ThumbnailRenderer::Outcome::Rendered || cut.outcome == ThumbnailRenderer::Outcome::Unsupported);
}

TEST_F(ThumbnailRendererTest, AnythingButPhotosAndVideosIsRefused) {
  writeText(file("notes.txt"), "secret text\n");
  writeText(file("numbers.csv"), "1 2 3\n4 5 6\n");
  writeText(file("fake.jpg"), "not a jpeg\n");
  writeText(file("fake.mp4"), "not a video\n");
  writeText(file("fake.dng"), "not a raw file\n");
  writeText(file("list.m3u8"), "#EXTM3U\n" + file("notes.txt") + "\n");
  writeText(file("playlist.mp4"), "#EXTM3U\n#EXTINF:1,\n" + file("clip.mp4") + "\n");
  for (const std::string name : {"notes.txt", "numbers.csv", "fake.jpg", "fake.mp4", "fake.dng", "list.m3u8", "playlist.mp4", ""}) {
    SCOPED_TRACE(name);
    const auto result = ThumbnailRenderer::render(file(name), 100);
    EXPECT_EQ(result.outcome, ThumbnailRenderer::Outcome::Unsupported);
    EXPECT_TRUE(result.jpeg.empty());
  }
  EXPECT_EQ(ThumbnailRenderer::render(file("gone.jpg"), 100).outcome, ThumbnailRenderer::Outcome::Missing);
}

TEST_F(ThumbnailRendererTest, ImagesClaimingMoreThanThePixelBudgetAreRefusedFromTheirHeader) {
  const std::pair<std::string, QByteArray> bombs[] = {
      {"frame.gif", fixtures::gifClaiming(65535, 65535)},
      {"million.png", fixtures::pngClaiming(1000000, 1000000)},
      {"wide.png", fixtures::pngClaiming(20000, 20000)},  // 400 megapixels
  };
  for (const auto& [name, bytes] : bombs) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fixtures::writeFile(QString::fromStdString(file(name)), bytes));
    // "图片过大" is the header check's word: no decoder was asked for a pixel.
    const auto result = ThumbnailRenderer::render(file(name), 100);
    EXPECT_EQ(result.outcome, ThumbnailRenderer::Outcome::Unsupported);
    EXPECT_NE(result.detail.find("图片过大"), std::string::npos) << result.detail;
  }
}

// A photo whose data ends early (a card pulled mid-copy) is a failure, never a grey picture
// with a sliver of the photo at its top.
TEST_F(ThumbnailRendererTest, APhotoCutShortIsRefused) {
  Pixels upright = quadrants(900, 600);
  const struct {
    std::string name;
    vips::VOption* options;
  } cases[] = {{"cut.jpg", VImage::option()->set("Q", 92)},
               {"cut-progressive.jpg", VImage::option()->set("Q", 92)->set("interlace", true)},
               {"cut.png", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file(c.name);
    upright.image().write_to_file(path.c_str(), c.options);
    ASSERT_EQ(ThumbnailRenderer::render(path, 120).outcome, ThumbnailRenderer::Outcome::Rendered);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 3);
    for (const int size : {120, 900}) {
      const auto result = ThumbnailRenderer::render(path, size);
      EXPECT_EQ(result.outcome, ThumbnailRenderer::Outcome::Unsupported) << size;
      EXPECT_TRUE(result.jpeg.empty()) << size;
    }
  }
}

TEST_F(ThumbnailRendererTest, ARefusalNamesOnlyItsOwnFile) {
  writeText(file("first-broken.jpg"), std::string("\xff\xd8\xff\xe0 broken", 11));
  writeText(file("second-broken.png"), std::string("\x89PNG\r\n\x1a\n broken", 15));
  EXPECT_EQ(ThumbnailRenderer::render(file("first-broken.jpg"), 100).outcome, ThumbnailRenderer::Outcome::Unsupported);
  const auto second = ThumbnailRenderer::render(file("second-broken.png"), 100);
  EXPECT_EQ(second.outcome, ThumbnailRenderer::Outcome::Unsupported);
  EXPECT_EQ(second.detail.find("first-broken"), std::string::npos) << second.detail;
}

}  // namespace
