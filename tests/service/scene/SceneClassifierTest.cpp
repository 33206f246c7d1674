/*
 * Tests how SceneClassifier sorts pictures into categories and names what it observes in them,
 * first from bare pixels, then from files, then through the running service. Most pictures are
 * drawn with OpenCV from fixed seeds, with colours in blue, green, red order, and generatedScenes
 * pairs such drawings with the categories they must get. The service tests save pictures under a
 * library folder and have Indexer scan it before they make any request, since the scene job and
 * the observations route are checked on indexed files. runSceneJob starts the job over HTTP and
 * polls its status until it stops running.
 */
#include "index/Indexer.h"
#include "index/Revision.h"
#include "media/ThumbnailRenderer.h"
#include "scene/SceneClassifier.h"

#include "core/ServiceHttp.h"

#include "EventLoop.h"
#include "InProcessService.h"
#include "MediaFixtures.h"
#include "MultiPictureJpeg.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fstream>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using orvane::SceneClassifier;
using orvane::SceneMetadata;

// Pictures drawn for each scene, with sensor-like noise so that only screen grabs are flat.
cv::Mat withNoise(const cv::Mat& picture, double sigma, int seed) {
  // The generator is seeded on each call, so one picture with one seed and sigma gets the same
  // noise every time.
  cv::RNG rng(static_cast<std::uint64_t>(seed));
  // Noise needs signed values: half of it is below zero, which an 8-bit unsigned matrix would cut
  // off, so the picture would only get brighter. The sum is made in 16 bits for the same reason.
  cv::Mat noise(picture.size(), CV_16SC3);
  rng.fill(noise, cv::RNG::NORMAL, 0, sigma);
  cv::Mat wide;
  picture.convertTo(wide, CV_16SC3);
  cv::Mat out;
  cv::add(wide, noise, wide);
  // The conversion back saturates: 250 plus a noise of 10 becomes 255 and does not wrap round to a
  // dark 4.
  wide.convertTo(out, CV_8UC3);
  return out;
}

// Draws a page as rows of dark bars for words, with all measures taken from the width so that the
// layout scales. At width 900 the page is 1200 high with margins of 90, rows 40 apart, bars about
// 15 high and words 22 to 89 wide, followed by gaps of 18.
cv::Mat page(int width, int seed) {
  cv::Mat img(width * 4 / 3, width, CV_8UC3, cv::Scalar(238, 242, 244));
  cv::RNG rng(static_cast<std::uint64_t>(seed));
  const int margin = width / 10;
  for (int y = margin; y < img.rows - margin; y += width / 22) {
    for (int x = margin; x < img.cols - margin;) {
      const int word = rng.uniform(width / 40, width / 10);
      // The bar is cut at the right margin, so a last word that is too long ends there and the
      // edge of the text stays straight.
      cv::rectangle(img, {x, y}, {std::min(x + word, img.cols - margin), y + width / 60}, cv::Scalar(35, 35, 40), -1);
      x += word + width / 50;
    }
  }
  return withNoise(img, 3, seed);
}

// A scanned or photographed page of small print: greyish paper lit unevenly, a little skewed,
// with the grain of a scanner; at the classifier's size its print is grey, not black.
cv::Mat scannedPage(int seed) {
  const int width = 1240, height = 1754;
  cv::Mat img(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y) {
    // The paper darkens evenly downwards: red is 228 in row 0, 211 in row 877 and about 194 in the
    // last row. Green and blue stay 4 and 10 below it, which gives a slightly warm tint.
    const double shade = 228 - 34.0 * y / height;
    cv::line(img, {0, y}, {width - 1, y}, cv::Scalar(shade - 10, shade - 4, shade));
  }
  cv::RNG rng(static_cast<std::uint64_t>(seed));
  for (int y = 160; y < height - 160; y += 34) {
    std::string line;
    // Words of 2 to 8 letters are added until the line has at least 70 characters; as the length
    // is tested only between words, a line can reach 78.
    while (line.size() < 70) {
      const int letters = rng.uniform(2, 9);
      for (int i = 0; i < letters; ++i) line += static_cast<char>('a' + rng.uniform(0, 26));
      line += ' ';
    }
    cv::putText(img, line, {110, y}, cv::FONT_HERSHEY_SIMPLEX, 0.85, cv::Scalar(25, 25, 30), 2, cv::LINE_AA);
  }
  // The seed also sets the skew, in degrees about the middle of the page: 1.2 for seed 0 and 2.1
  // for seed 3.
  const cv::Mat turn = cv::getRotationMatrix2D({width / 2.0f, height / 2.0f}, 1.2 + seed * 0.3, 1.0);
  // Turning the page uncovers its corners. Replicating the border fills them with paper colour,
  // where the default would leave black wedges that belong to no page.
  cv::warpAffine(img, img, turn, img.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  // The grain comes after the turn, because the linear interpolation of the turn would smooth it
  // away.
  return withNoise(img, 7, seed);
}

// The one drawing that gets no noise: large areas of exactly one colour are what sets it apart
// from the camera scenes. Its 1920 by 1080 pixels agree with the metadata the screen grab test
// gives it.
cv::Mat screenGrab() {
  cv::Mat img(1080, 1920, CV_8UC3, cv::Scalar(200, 120, 40));
  cv::rectangle(img, {0, 0}, {1920, 60}, cv::Scalar(60, 60, 60), -1);
  cv::rectangle(img, {0, 60}, {420, 1080}, cv::Scalar(40, 160, 240), -1);
  cv::rectangle(img, {520, 200}, {1800, 900}, cv::Scalar(90, 200, 90), -1);
  return img;
}

// Draws a frontal face from back to front, so the order of the calls matters: the hair is a larger
// ellipse set 40 pixels higher, and the skin painted over it leaves a dark rim at the top and
// sides. The seed changes the wall colour, with blue going from 90 at seed 0 to 120 at seed 3, and
// the noise.
cv::Mat face(int seed) {
  cv::Mat img(480, 360, CV_8UC3, cv::Scalar(90 + seed * 10, 110, 130));
  const cv::Point c(180, 230);
  cv::ellipse(img, c + cv::Point(0, -40), {120, 140}, 0, 0, 360, cv::Scalar(30, 35, 45), -1);
  cv::ellipse(img, c, {100, 130}, 0, 0, 360, cv::Scalar(150, 175, 215), -1);
  const int ey = c.y - 30;
  // The eyes lie evenly at 42 pixels on either side of the middle, each with a brow, a white and a
  // dark pupil on top.
  for (const int dx : {-42, 42}) {
    // OpenCV measures angles clockwise from the right with y pointing down, so 180 to 360 is the
    // upper half of the ellipse, which arches like a brow. The mouth below uses 0 to 180, the
    // lower half.
    cv::ellipse(img, {c.x + dx, ey - 26}, {26, 7}, 0, 180, 360, cv::Scalar(40, 45, 60), 6);
    cv::ellipse(img, {c.x + dx, ey}, {22, 11}, 0, 0, 360, cv::Scalar(235, 235, 235), -1);
    cv::circle(img, {c.x + dx, ey}, 9, cv::Scalar(30, 30, 40), -1);
  }
  cv::line(img, {c.x - 6, ey + 10}, {c.x - 12, ey + 55}, cv::Scalar(110, 130, 170), 4);
  cv::ellipse(img, {c.x, ey + 60}, {16, 8}, 0, 0, 180, cv::Scalar(100, 120, 160), 4);
  cv::ellipse(img, {c.x, ey + 95}, {36, 12}, 0, 0, 180, cv::Scalar(70, 70, 150), 8);
  return withNoise(img, 6, seed);
}

cv::Mat night(int seed) {
  cv::Mat img(400, 600, CV_8UC3, cv::Scalar(25, 12, 6));
  cv::RNG rng(static_cast<std::uint64_t>(seed));
  for (int i = 0; i < 12; ++i) {
    // The lights keep to rows 150 and below, so the upper part of the picture is plain dark sky
    // apart from the noise.
    cv::circle(img, {rng.uniform(0, 600), rng.uniform(150, 400)}, rng.uniform(2, 6), cv::Scalar(120, 220, 255), -1);
  }
  return withNoise(img, 4, seed);
}

cv::Mat city(int seed) {
  cv::Mat img(400, 600, CV_8UC3, cv::Scalar(225, 200, 170));
  cv::RNG rng(static_cast<std::uint64_t>(seed));
  // Buildings are set side by side with 4 pixels of sky between them until the width is filled.
  // The last one may run past the right edge, where OpenCV clips it.
  for (int x = 0; x < 600;) {
    const int width = rng.uniform(60, 130);
    const int top = rng.uniform(20, 160);
    const int grey = rng.uniform(120, 180);
    cv::rectangle(img, {x, top}, {x + width, 400}, cv::Scalar(grey, grey, grey + 5), -1);
    // Windows start 12 pixels below the roof and repeat every 26 rows. With a roof at 100 they
    // begin at 112, 138 and so on to 372, the last start that still leaves room for a whole window
    // above the bottom edge.
    for (int wy = top + 12; wy + 14 < 400; wy += 26) {
      for (int wx = x + 8; wx + 12 < x + width - 4; wx += 20) {
        cv::rectangle(img, {wx, wy}, {wx + 10, wy + 14}, cv::Scalar(60, 55, 50), -1);
      }
    }
    x += width + 4;
  }
  return withNoise(img, 5, seed);
}

cv::Mat landscape(int seed) {
  cv::Mat img(400, 600, CV_8UC3);
  for (int y = 0; y < 400; ++y) {
    // Only the rows above the horizon at 180 use t, where it runs from 0 to just under 1. Row 90
    // has t = 0.5 and the colour (230, 177.5, 110), halfway from the deeper blue at the top to the
    // paler one at the horizon.
    const double t = y / 180.0;
    const cv::Scalar colour = y < 180 ? cv::Scalar(235 - 10 * t, 185 - 15 * t, 120 - 20 * t) : cv::Scalar(40, 140, 70);
    cv::line(img, {0, y}, {599, y}, colour);
  }
  // The outline reaches from row 140 down to 260 and so covers most of the straight horizon at
  // 180. The seed leaves the shape alone and changes only the blue of the hills and the noise.
  const std::vector<cv::Point> hills{{0, 230}, {150, 150}, {320, 210}, {470, 140}, {600, 200}, {600, 260}, {0, 260}};
  cv::fillPoly(img, std::vector<std::vector<cv::Point>>{hills}, cv::Scalar(110 + seed * 5, 120, 95));
  return withNoise(img, 6, seed);
}

cv::Mat plants(int seed) {
  cv::Mat img(400, 600, CV_8UC3, cv::Scalar(25, 70, 20));
  cv::RNG rng(static_cast<std::uint64_t>(seed));
  // Overlapping leaves of many sizes, angles and greens give the picture texture all over, where a
  // single green area would have none.
  for (int i = 0; i < 220; ++i) {
    cv::ellipse(img, {rng.uniform(0, 600), rng.uniform(0, 400)}, {rng.uniform(15, 40), rng.uniform(5, 14)},
                rng.uniform(0, 180), 0, 360, cv::Scalar(rng.uniform(20, 60), rng.uniform(110, 200), rng.uniform(30, 90)),
                -1);
  }
  return withNoise(img, 5, seed);
}

cv::Mat food(int seed) {
  cv::Mat img(400, 600, CV_8UC3, cv::Scalar(60, 95, 130));
  cv::circle(img, {300, 200}, 175, cv::Scalar(235, 238, 240), -1);
  cv::RNG rng(static_cast<std::uint64_t>(seed));
  for (int i = 0; i < 14; ++i) {
    // The pieces alternate between red for odd and orange for even numbers, so there are seven of
    // each whatever the seed.
    const cv::Scalar colour = i % 2 ? cv::Scalar(35, 45, 200) : cv::Scalar(30, 120, 235);
    cv::circle(img, {rng.uniform(190, 410), rng.uniform(110, 290)}, rng.uniform(30, 55), colour, -1);
  }
  return withNoise(img, 5, seed);
}

cv::Mat everyday(int seed) {
  cv::Mat img(400, 600, CV_8UC3, cv::Scalar(150, 160, 170));
  cv::ellipse(img, {300, 230}, {70, 120}, 0, 0, 360, cv::Scalar(120, 125, 130), -1);
  // The blur removes the sharp outline of the shape, and the noise is added after it so that the
  // picture still has camera grain. What is left is a grey picture without strong colour, edges or
  // light.
  cv::GaussianBlur(img, img, {0, 0}, 8);
  return withNoise(img, 4, seed);
}

// Metadata of an ordinary camera photo, so that a category in the tests comes from the pixels and
// not from the file's source. The 6000 by 4000 size is what the metadata claims and need not match
// the drawn picture.
SceneMetadata photo(const std::string& name = "IMG_0001.JPG") {
  return {name, std::string("ILCE-7M4"), "相机", 6000, 4000};
}

// Whatever a file holds (grey, grey with alpha, CMYK, 16 bits, a palette), OpenCV gets three
// 8-bit bands of the whole picture: a grey ramp from top to bottom stays that ramp. A grey
// photo's two bands used to be read as three, the last third from past their end.
TEST(SceneClassifier, EveryBandLayoutAndDepthOfAFileReachesOpenCvAsItsPicture) {
  using vips::VImage;
  orvane::ThumbnailRenderer::initialise();
  QTemporaryDir dir;
  // Changes only the label that says how the bands are to be read; the pixel values stay as they
  // are.
  auto as = [](const VImage& image, VipsInterpretation interpretation) {
    return image.copy(VImage::option()->set("interpretation", interpretation));
  };
  // 50 at the top to 200 at the bottom; a CMYK profile shifts the dark end by some 30.
  const VImage grey = as(VImage::xyz(200, 300)[1].linear(0.5, 50).cast(VIPS_FORMAT_UCHAR), VIPS_INTERPRETATION_B_W);
  const VImage colour = as(VImage::bandjoin({grey, grey, grey}), VIPS_INTERPRETATION_sRGB);
  auto sixteen = [&](const VImage& image, VipsInterpretation interpretation) {
    // Multiplying by 257 spreads 8 bits exactly over 16, as 255 * 257 = 65535. The product is a
    // float image, so it has to be cast to 16 bits again.
    return as((image.cast(VIPS_FORMAT_USHORT) * 257).cast(VIPS_FORMAT_USHORT), interpretation);
  };
  // The picture is carried by black ink alone: cyan, magenta and yellow are 0, and black is 255
  // minus the grey, so a grey of 195 becomes 60 of ink.
  const VImage cmyk = as(VImage::bandjoin({grey.linear(0, 0), grey.linear(0, 0), grey.linear(0, 0), grey.linear(-1, 255)})
                             .cast(VIPS_FORMAT_UCHAR),
                         VIPS_INTERPRETATION_CMYK);
  const struct {
    const char* name;
    VImage image;
    const char* saveOptions = "";
  } cases[] = {
      {"grey.jpg", grey},
      {"grey.tif", grey},
      {"grey-alpha.png", grey.bandjoin_const({255})},
      {"colour-alpha.png", colour.bandjoin_const({255})},
      {"cmyk.jpg", cmyk},
      {"cmyk.tif", cmyk},
      {"grey16.png", sixteen(grey, VIPS_INTERPRETATION_GREY16)},
      {"colour16.tif", sixteen(colour, VIPS_INTERPRETATION_RGB16)},
      {"palette.png", colour, "[palette]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir.path() + "/" + c.name).toStdString();
    // libvips takes save options in brackets after the file name. Only the writer gets
    // "palette.png[palette]"; the loader below opens the plain path.
    c.image.write_to_file((path + c.saveOptions).c_str());
    // The longer edge of 300 is below the 320 asked for, so the picture must come back unscaled
    // and its rows can be compared one to one.
    const cv::Mat bgr = SceneClassifier::loadPixels(path, 320);
    ASSERT_EQ(bgr.type(), CV_8UC3);
    ASSERT_EQ(bgr.size(), cv::Size(200, 300));
    for (const int row : {10, 150, 290}) {
      const cv::Scalar mean = cv::mean(bgr.row(row));
      // The expected value repeats the ramp: 55 in row 10, 125 in row 150 and 195 in row 290. The
      // wide tolerance of 35 leaves room for the shift of the CMYK profile.
      for (int band = 0; band < 3; ++band) EXPECT_NEAR(mean[band], 50 + row / 2, 35) << "row " << row << " band " << band;
    }
  }
  // Pictures no file gives as such: a grey one that calls itself colour, and two bands of no known kind.
  for (const VImage& odd : {as(grey, VIPS_INTERPRETATION_sRGB), as(grey.bandjoin(grey), VIPS_INTERPRETATION_MULTIBAND)}) {
    const cv::Mat bgr = SceneClassifier::bgrPixels(odd);
    ASSERT_EQ(bgr.type(), CV_8UC3);
    // Band 2 is red in OpenCV's order. No file or ink profile lies in between here, so the ramp's
    // 195 must be met within 2.
    EXPECT_NEAR(cv::mean(bgr.row(290))[2], 195, 2);
  }
}

// A drawn picture with the category it must get; the name serves to tell the scenes apart in
// failure messages.
struct Scene {
  const char* name;
  cv::Mat picture;
  const char* category;
};

// Drawn pictures of every category.
std::vector<Scene> generatedScenes() {
  // Each category but everyday has at least two drawings that differ in seed, size or skew, so a
  // pass does not rest on one lucky picture.
  return {
      {"page", page(900, 1), SceneClassifier::kDocuments},
      {"small page", page(480, 2), SceneClassifier::kDocuments},
      {"scanned page", scannedPage(0), SceneClassifier::kDocuments},
      {"photographed page, more skewed", scannedPage(3), SceneClassifier::kDocuments},
      {"face", face(0), SceneClassifier::kPeople},
      {"face on another wall", face(3), SceneClassifier::kPeople},
      {"night", night(1), SceneClassifier::kNight},
      {"night", night(2), SceneClassifier::kNight},
      {"city", city(1), SceneClassifier::kCity},
      {"city", city(2), SceneClassifier::kCity},
      {"landscape", landscape(0), SceneClassifier::kLandscape},
      {"landscape", landscape(4), SceneClassifier::kLandscape},
      {"plants", plants(1), SceneClassifier::kPlants},
      {"plants", plants(2), SceneClassifier::kPlants},
      {"food", food(1), SceneClassifier::kFood},
      {"food", food(2), SceneClassifier::kFood},
      {"everyday", everyday(1), SceneClassifier::kEveryday},
  };
}

TEST(SceneClassifier, GeneratedScenesGetTheirCategories) {
  SceneClassifier classifier;
  // An ASSERT ends the test here, so a missing cascade shows up as this message and not as
  // puzzling categories for the faces below.
  ASSERT_TRUE(classifier.detectsFaces()) << "opencv-data's face cascade is missing";
  const std::vector<Scene> cases = generatedScenes();
  for (const auto& c : cases) {
    EXPECT_EQ(classifier.classify(photo(), c.picture), c.category) << c.name;
    // Deterministic: the same picture, the same answer, also from a second classifier.
    EXPECT_EQ(SceneClassifier().classify(photo(), c.picture), classifier.classify(photo(), c.picture)) << c.name;
  }
}

// A camera JPEG of each scene with a half-size preview in its Multi-Picture index: the run
// reads the preview's pixels at a reduced scale and must see what the rendered picture shows.
TEST(SceneClassifier, CameraJpegsGetTheSameCategoryFromTheirPreviewAsFromTheirRenderedPicture) {
  QTemporaryDir dir;
  const auto jpeg = [](const cv::Mat& picture, int quality) {
    cv::Mat rgb;
    cv::cvtColor(picture, rgb, cv::COLOR_BGR2RGB);
    // new_from_memory does not copy the pixels, so rgb has to live until the JPEG is written,
    // which happens within this statement. The matrix has just been allocated by cvtColor and has
    // no gaps between its rows, as libvips requires.
    VipsBlob* blob = vips::VImage::new_from_memory(rgb.data, rgb.total() * 3, rgb.cols, rgb.rows, 3, VIPS_FORMAT_UCHAR)
                         .jpegsave_buffer(vips::VImage::option()->set("Q", quality));
    // The bytes are copied out before the blob is released; the caller owns what jpegsave_buffer
    // returns and must unref it.
    std::string bytes(static_cast<const char*>(blob->area.data), blob->area.length);
    vips_area_unref(VIPS_AREA(blob));
    return bytes;
  };
  // Stands in for the pixel source of the classifier with the picture ThumbnailRenderer makes. Any
  // outcome but Rendered gives an empty matrix. The JPEG is not copied by new_from_buffer, so r
  // must outlive the call to bgrPixels.
  const auto rendered = [](const std::string& path, int edge) {
    const auto r = orvane::ThumbnailRenderer::render(path, edge);
    return r.outcome == orvane::ThumbnailRenderer::Outcome::Rendered
               ? SceneClassifier::bgrPixels(vips::VImage::new_from_buffer(r.jpeg.data(), r.jpeg.size(), ""))
               : cv::Mat();
  };
  SceneClassifier classifier;
  int index = 0;
  for (const Scene& c : generatedScenes()) {
    SCOPED_TRACE(c.name);
    cv::Mat main, preview;
    // The drawing is doubled for the main picture and halved again for the preview: a 600 by 400
    // city becomes a 1200 by 800 photo with a 600 by 400 preview.
    cv::resize(c.picture, main, {}, 2, 2, cv::INTER_CUBIC);
    cv::resize(main, preview, {}, 0.5, 0.5, cv::INTER_AREA);
    const std::string path = dir.filePath(QString("scene-%1.jpg").arg(++index)).toStdString();
    // The unnamed stream is destroyed at the end of this statement, which closes the file before
    // it is read below.
    std::ofstream(path, std::ios::binary) << fixtures::withMultiPicturePreview(jpeg(main, 90), jpeg(preview, 85), 0x010002);
    // Without a readable preview the comparison that follows would say nothing about previews, so
    // the test stops here.
    ASSERT_FALSE(orvane::ThumbnailRenderer::previewPixels(path, 320).empty());
    const SceneMetadata meta{"DSC00001.JPG", std::string("ILCE-7M4"), "相机", main.cols, main.rows};
    // value_or turns a missing result into an empty text, which fails the comparison with a clear
    // message where value() would throw.
    EXPECT_EQ(classifier.classifyFile(path, meta).value_or(""), c.category);
    EXPECT_EQ(classifier.classifyFile(path, meta, rendered).value_or(""), c.category);
  }
}

// Photos of real people and of none, as Debian packages install them (python3-skimage,
// opencv-doc): the face search finds the astronaut and nothing in a cup, a cat or a building.
TEST(SceneClassifier, RealPortraitsAreFoundAndOtherPhotosAreNot) {
  const std::string skimage = "/usr/lib/python3/dist-packages/skimage/data/";
  const std::string opencvDoc = "/usr/share/doc/opencv-doc/examples/data/";
  const struct {
    std::string path;
    bool person;
  } cases[] = {
      {skimage + "astronaut.png", true},
      {skimage + "coffee.png", false},
      {skimage + "chelsea.png", false},
      {opencvDoc + "building.jpg", false},
      {opencvDoc + "fruits.jpg", false},
  };
  SceneClassifier classifier;
  int tried = 0;
  for (const auto& c : cases) {
    const cv::Mat pixels = SceneClassifier::loadPixels(c.path, 320);
    // A photo that is not installed loads as an empty matrix and is skipped. The count of those
    // tried keeps the test from passing when none is there at all.
    if (pixels.empty()) continue;
    ++tried;
    // Only the people category is checked; which other category a cup or a building gets does not
    // matter here.
    EXPECT_EQ(classifier.classify(photo(), pixels) == SceneClassifier::kPeople, c.person) << c.path;
  }
  EXPECT_GT(tried, 0) << "no test photos installed";
}

TEST(SceneClassifier, ScreenGrabsAreKnownByFileShapeAndSource) {
  SceneClassifier classifier;
  const cv::Mat grab = screenGrab();
  const SceneMetadata png{"Desktop 2024.png", std::nullopt, "其他", 1920, 1080};
  EXPECT_EQ(classifier.classify(png, grab), SceneClassifier::kDocuments);

  // The same pixels from a camera, or not the size of a screen, are no screen grab.
  SceneMetadata fromCamera = png;
  fromCamera.cameraModel = "ILCE-7M4";
  EXPECT_NE(classifier.classify(fromCamera, grab), SceneClassifier::kDocuments);
  SceneMetadata tiny = png;
  tiny.width = 300;
  tiny.height = 200;
  // The pixels are still 1920 by 1080 and only the metadata says 300 by 200, so the screen size
  // must be judged from the metadata.
  EXPECT_NE(classifier.classify(tiny, grab), SceneClassifier::kDocuments);
  // A noisy photo saved as PNG is not flat enough.
  EXPECT_NE(classifier.classify(png, landscape(0)), SceneClassifier::kDocuments);

  // Files the scanner filed under screenshots need no pixels at all.
  EXPECT_EQ(classifier.classifyFile("/nonexistent/shot.jpg", {"shot.jpg", std::nullopt, "截图", {}, {}}),
            SceneClassifier::kDocuments);
  // A missing file with a camera as its source has no pixels to judge, so the result holds no
  // category.
  EXPECT_FALSE(classifier.classifyFile("/nonexistent/a.jpg", photo("a.jpg")));
}

// Saves in the format of the path's extension and creates parent folders such as "Away" first.
// Returns false when the picture cannot be written.
bool savePicture(const cv::Mat& bgr, const QString& path) {
  cv::Mat rgb;
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  QDir().mkpath(QFileInfo(path).absolutePath());
  // The QImage only wraps the matrix, which must stay alive until save returns. The row length is
  // passed explicitly, because QImage would otherwise assume rows padded to four bytes.
  return QImage(rgb.data, rgb.cols, rgb.rows, static_cast<int>(rgb.step), QImage::Format_RGB888).save(path);
}

// Starts the scene job and follows it to its end; its last record.
QJsonObject runSceneJob(InProcessService& service) {
  QUrl startUrl = service.url("api/ai/apple_refresh");
  startUrl.setQuery("limit=0");
  const HttpReply start = await(ServiceHttp::postEmpty(startUrl, 30s));
  EXPECT_EQ(start.status, 200);
  EXPECT_EQ(QJsonDocument::fromJson(start.body).object().value("status").toString(), "running");
  QJsonObject job;
  // Each poll overwrites job, so the record returned is the last one seen. After 60 seconds this
  // check fails and the record still says "running". A reply that is not JSON has an empty status
  // and ends the wait too, and the caller's check for "done" then fails.
  EXPECT_TRUE(runUntil(
      [&] {
        job = QJsonDocument::fromJson(await(ServiceHttp::get(service.url("api/ai/apple_refresh/status"), 8s)).body)
                  .object();
        return job.value("status").toString() != "running";
      },
      60s));
  return job;
}

// The job over a scanned library: real progress, categories in the index, a higher revision,
// offline photos counted, and a second run that finds nothing more to do.
TEST(SceneClassifier, TheSceneJobClassifiesTheLibraryOnce) {
  QTemporaryDir tmp;
  InProcessService service(tmp.path());
  ASSERT_TRUE(service.start());
  const QString root = tmp.path() + "/Library";
  const std::pair<QString, cv::Mat> files[] = {{"face.jpg", face(0)},    {"night.jpg", night(1)}, {"city.jpg", city(1)},
                                               {"hills.jpg", landscape(0)}, {"leaves.jpg", plants(1)},
                                               {"dinner.jpg", food(1)},  {"page.jpg", page(900, 1)},
                                               {"Desktop.png", screenGrab()},
                                               {"Away/far.jpg", landscape(4)}};
  for (const auto& [name, picture] : files) ASSERT_TRUE(savePicture(picture, root + "/" + name)) << name.toStdString();
  orvane::Indexer(service.db, service.context.dataDir).scanRoot(root.toStdString(), nullptr);
  // One photo lies on a drive that is not mounted now.
  service.db.write([&](orvane::Connection& c) {
    // Matches the folder exactly, which takes one of the nine files offline; that is why the first
    // run below must report 8 available and 1 offline.
    c.prepare("UPDATE files SET online = 0 WHERE dir = ?").bind(1, (root + "/Away").toStdString()).run();
  });
  const auto revisionBefore = orvane::Revision::read(service.db.reader()).dbRevision;

  auto run = [&] { return runSceneJob(service); };
  const QJsonObject first = run();
  EXPECT_EQ(first.value("status").toString(), "done");
  EXPECT_FALSE(first.contains("error"));
  EXPECT_EQ(first.value("percent").toInt(), 100);
  EXPECT_EQ(first.value("updated").toInt(), 8);
  EXPECT_EQ(first.value("available").toInt(), 8);
  EXPECT_EQ(first.value("processed").toInt(), 8);
  EXPECT_EQ(first.value("offline").toInt(), 1);
  EXPECT_EQ(first.value("remaining").toInt(), 0);

  std::map<std::string, std::string> categories;
  auto st = service.db.reader().prepare("SELECT name, semantic_category, ai_analyzed_at IS NOT NULL FROM files");
  while (st.step()) {
    categories[st.text(0)] = st.text(1);
    // The time of analysis must be set for exactly those rows that have a category. The offline
    // photo has neither, so a later run can still pick it up.
    EXPECT_EQ(st.int64(2), st.text(1) != SceneClassifier::kUnclassified) << st.text(0);
  }
  // far.jpg is a landscape like those the classifier recognises, so its missing category can only
  // come from its being offline. File names serve as keys because no two folders here share one.
  EXPECT_EQ(categories, (std::map<std::string, std::string>{{"face.jpg", SceneClassifier::kPeople},
                                                             {"night.jpg", SceneClassifier::kNight},
                                                             {"city.jpg", SceneClassifier::kCity},
                                                             {"hills.jpg", SceneClassifier::kLandscape},
                                                             {"far.jpg", SceneClassifier::kUnclassified},
                                                             {"leaves.jpg", SceneClassifier::kPlants},
                                                             {"dinner.jpg", SceneClassifier::kFood},
                                                             {"page.jpg", SceneClassifier::kDocuments},
                                                             {"Desktop.png", SceneClassifier::kDocuments}}));
  const auto revisionAfter = orvane::Revision::read(service.db.reader()).dbRevision;
  EXPECT_GT(revisionAfter, revisionBefore);

  const QJsonObject second = run();
  EXPECT_EQ(second.value("status").toString(), "done");
  EXPECT_EQ(second.value("updated").toInt(), 0);
  EXPECT_EQ(second.value("offline").toInt(), 1);
  // A run that updates nothing must leave the revision alone, or anything that watches it would
  // see a change where there is none.
  EXPECT_EQ(orvane::Revision::read(service.db.reader()).dbRevision, revisionAfter);
}

// Two files claim enormous sizes in their headers: 65535 by 65535 is about 4.3 billion pixels, and
// the PNG claims a million million. All four files count as available, and the job must report
// these two as unreadable, categorise the two real pictures and still end as "done".
TEST(SceneClassifier, TheSceneJobSkipsImageBombsAndGoesOn) {
  QTemporaryDir tmp;
  InProcessService service(tmp.path());
  ASSERT_TRUE(service.start());
  const QString root = tmp.path() + "/Library";
  ASSERT_TRUE(savePicture(landscape(0), root + "/hills.jpg"));
  ASSERT_TRUE(savePicture(night(1), root + "/night.jpg"));
  ASSERT_TRUE(fixtures::writeFile(root + "/frame.gif", fixtures::gifClaiming(65535, 65535)));
  ASSERT_TRUE(fixtures::writeFile(root + "/million.png", fixtures::pngClaiming(1000000, 1000000)));
  orvane::Indexer(service.db, service.context.dataDir).scanRoot(root.toStdString(), nullptr);

  const QJsonObject job = runSceneJob(service);
  EXPECT_EQ(job.value("status").toString(), "done");
  EXPECT_EQ(job.value("available").toInt(), 4);
  EXPECT_EQ(job.value("updated").toInt(), 2);
  EXPECT_EQ(job.value("unreadable").toInt(), 2);
}

}  // namespace

namespace {

// Lists the identifiers whose confidence reaches the threshold, the limit itself included, in the
// order they were observed.
std::vector<std::string> identifiers(const std::vector<orvane::SceneObservation>& seen, double atLeast = 0.16) {
  std::vector<std::string> list;
  for (const auto& o : seen) {
    if (o.confidence >= atLeast) list.push_back(o.identifier);
  }
  return list;
}

// Applies the default threshold of 0.16, so a false answer means that the identifier is missing or
// too weak, not that it was never reported.
bool sees(const std::vector<orvane::SceneObservation>& seen, const std::string& what) {
  const auto ids = identifiers(seen);
  return std::find(ids.begin(), ids.end(), what) != ids.end();
}

// What the measures see, in the words the stop places' scene tags read: each drawn scene is
// seen as what it shows, strongest first, and not as what it does not.
TEST(SceneClassifier, ObservationsNameWhatThePictureShows) {
  SceneClassifier classifier;
  const struct {
    const char* name;
    cv::Mat picture;
    std::string expected;
    std::string absent;
  } cases[] = {{"landscape", landscape(0), "sky", "night"}, {"night", night(1), "night", "sky"},
               {"plants", plants(1), "foliage", "document"}, {"food", food(1), "food", "night"},
               {"page", page(900, 1), "document", "foliage"}, {"city", city(1), "building", "night"}};
  for (const auto& c : cases) {
    const auto seen = classifier.observe(photo(), c.picture);
    EXPECT_TRUE(sees(seen, c.expected)) << c.name;
    EXPECT_FALSE(sees(seen, c.absent)) << c.name;
    // The comparison is strict, so equal confidences next to each other still count as sorted.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.confidence > b.confidence; }))
        << c.name;
    for (const auto& o : seen) EXPECT_TRUE(o.confidence > 0 && o.confidence < 1) << c.name;
  }
  // The picture is the featureless one, so the screenshot observation must come from the source in
  // the metadata, and nothing else may reach 0.16 beside it.
  EXPECT_EQ(identifiers(classifier.observe({"a.png", std::nullopt, "截图", 1920, 1080}, everyday(0))),
            std::vector<std::string>{"screenshot"});
  // A featureless grey picture stands out in nothing.
  EXPECT_TRUE(identifiers(classifier.observe(photo(), everyday(0)), 0.3).empty());
}

TEST(SceneClassifier, ObservationsRouteReadsOnlyLibraryFiles) {
  QTemporaryDir tmp;
  InProcessService service(tmp.path());
  ASSERT_TRUE(service.start());
  const QString root = tmp.path() + "/Library";
  ASSERT_TRUE(savePicture(landscape(0), root + "/hills.jpg"));
  // A proper picture that the service could read, so a refusal below is due to where it lies and
  // not to what it holds.
  ASSERT_TRUE(savePicture(night(1), tmp.path() + "/outside.jpg"));
  ASSERT_TRUE(fixtures::writeFile(root + "/broken.jpg", "not a picture"));
  orvane::Indexer(service.db, service.context.dataDir).scanRoot(root.toStdString(), nullptr);
  const auto ask = [&](const QString& path) {
    return await(ServiceHttp::get(ServiceHttp::endpoint(service.url(""), "api/scene/observations", {{"path", path}}), 8s));
  };
  const HttpReply hills = ask(root + "/hills.jpg");
  ASSERT_EQ(hills.status, 200) << hills.body.toStdString();
  const QJsonArray seen = QJsonDocument::fromJson(hills.body).object().value("observations").toArray();
  // Must hold before seen[0] is read; the first entry is the strongest observation.
  ASSERT_FALSE(seen.isEmpty());
  EXPECT_EQ(seen[0].toObject().value("identifier").toString(), "sky");
  EXPECT_GT(seen[0].toObject().value("confidence").toDouble(), 0.5);

  EXPECT_EQ(ask(tmp.path() + "/outside.jpg").status, 403);
  // This path leads to the same existing picture as the one before, yet it is turned down for its
  // form with 400, as is a relative path. A well-formed path that is not in the library gets 403,
  // and a library file that cannot be decoded gets 415.
  EXPECT_EQ(ask(root + "/../outside.jpg").status, 400);
  EXPECT_EQ(ask("relative.jpg").status, 400);
  EXPECT_EQ(ask(root + "/gone.jpg").status, 403);  // no such file in the library
  EXPECT_EQ(ask(root + "/broken.jpg").status, 415);
}

}  // namespace
