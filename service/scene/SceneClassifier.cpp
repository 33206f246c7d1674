#include "scene/SceneClassifier.h"

#include "base/PathText.h"
#include "media/ThumbnailRenderer.h"

#include <opencv2/imgproc.hpp>
#include <vips/vips8>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace orvane {

namespace {

// Pictures are judged at this size: enough for faces that fill a fair part of the frame and
// for the statistics, small enough to decode and measure in a few milliseconds.
constexpr int kAnalysisEdge = 320;

// A screen grab's size: at least a small laptop's, in a screen's proportions either way up.
bool isScreenShaped(const SceneMetadata& meta) {
  if (!meta.width || !meta.height) return false;
  const auto shortSide = std::min(*meta.width, *meta.height);
  const auto longSide = std::max(*meta.width, *meta.height);
  if (longSide < 800 || shortSide < 320) return false;
  const double aspect = static_cast<double>(longSide) / static_cast<double>(shortSide);
  return aspect >= 1.25 && aspect <= 2.4;
}

// The measurements the rules read, each a fraction of the picture (or of the named part).
struct Measures {
  double meanLuma = 0;
  double meanSaturation = 0;
  double paper = 0;      // bright and colourless
  double ink = 0;        // dark
  double deepDark = 0;   // very dark
  double flat = 0;       // the same brightness as the next pixels: drawn, not photographed
  int textLines = 0;     // bands of dark rows parted by blank rows
  double skyTop = 0;     // sky in the top third
  double skyBottom = 0;  // sky in the bottom half
  double green = 0;
  double warmCentre = 0;  // warm, saturated colour in the middle half
  double warmTop = 0;     // warm, saturated colour in the top half: a sky at sunset
  double bright = 0;      // near-white points: lamps, windows, signs
  double edges = 0;       // strong brightness steps
  double straightEdges = 0;  // of those, running level or upright
  // Against the paper's own brightness (the picture's 90th percentile), for scanned and
  // photographed pages whose paper is grey and whose small print turns grey when scaled down.
  double paperLevel = 0;
  double paperLike = 0;     // colourless and near the paper's brightness
  double printed = 0;       // clearly darker than the paper
  int printedMarks = 0;     // small separate marks of print: letters and words
  double printedRows = 0;   // rows with print, of all rows
  double printedColumns = 0;
};

void measurePrint(const cv::Mat& gray, const cv::Mat& hsv, Measures& m) {
  std::array<int, 256> histogram{};
  for (int y = 0; y < gray.rows; ++y) {
    const auto* g = gray.ptr<std::uint8_t>(y);
    for (int x = 0; x < gray.cols; ++x) ++histogram[g[x]];
  }
  const double n = static_cast<double>(gray.rows) * gray.cols;
  int level = 255;
  for (double above = 0; level > 0 && (above += histogram[static_cast<size_t>(level)]) < n * 0.1;) --level;
  m.paperLevel = level;
  cv::Mat ink(gray.size(), CV_8U, cv::Scalar(0));
  std::int64_t paperLike = 0, printed = 0;
  std::vector<int> rows(static_cast<size_t>(gray.rows), 0), columns(static_cast<size_t>(gray.cols), 0);
  for (int y = 0; y < gray.rows; ++y) {
    const auto* g = gray.ptr<std::uint8_t>(y);
    const auto* p = hsv.ptr<cv::Vec3b>(y);
    auto* mark = ink.ptr<std::uint8_t>(y);
    for (int x = 0; x < gray.cols; ++x) {
      paperLike += std::abs(g[x] - level) <= 25 && p[x][1] <= 40;
      if (g[x] < level - 40) {
        ++printed;
        mark[x] = 255;
        ++rows[static_cast<size_t>(y)];
        ++columns[static_cast<size_t>(x)];
      }
    }
  }
  m.paperLike = paperLike / n;
  m.printed = printed / n;
  m.printedRows = std::count_if(rows.begin(), rows.end(), [](int c) { return c > 0; }) / double(gray.rows);
  m.printedColumns = std::count_if(columns.begin(), columns.end(), [](int c) { return c > 0; }) / double(gray.cols);
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8);
  const int largest = static_cast<int>(n * 0.002) + 4;
  for (int i = 1; i < count; ++i) {
    const int area = stats.at<int>(i, cv::CC_STAT_AREA);
    m.printedMarks += area >= 2 && area <= largest;
  }
}

Measures measure(const cv::Mat& bgr, const cv::Mat& gray) {
  cv::Mat hsv;
  cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
  const int rows = bgr.rows;
  const int cols = bgr.cols;
  Measures m;
  double luma = 0;
  double saturation = 0;
  std::int64_t paper = 0, ink = 0, deepDark = 0, flat = 0, green = 0;
  std::int64_t skyTop = 0, skyTopCount = 0, skyBottom = 0, skyBottomCount = 0, warm = 0, centreCount = 0;
  std::int64_t warmTop = 0, topCount = 0, bright = 0;
  std::vector<double> rowInk(static_cast<size_t>(rows), 0);
  for (int y = 0; y < rows; ++y) {
    const auto* g = gray.ptr<std::uint8_t>(y);
    const auto* p = hsv.ptr<cv::Vec3b>(y);
    for (int x = 0; x < cols; ++x) {
      const int h = p[x][0], s = p[x][1], v = p[x][2], l = g[x];
      luma += l;
      saturation += s;
      paper += l >= 185 && s <= 50;
      if (l < 100) {
        ++ink;
        rowInk[static_cast<size_t>(y)] += 1;
      }
      deepDark += l < 50;
      bright += l >= 235;
      if (x + 1 < cols && y + 1 < rows) flat += l == g[x + 1] && l == gray.at<std::uint8_t>(y + 1, x);
      green += h >= 33 && h <= 85 && s >= 60 && v >= 40;
      const bool sky = (h >= 90 && h <= 130 && s >= 40 && v >= 110) || (s < 25 && v >= 190);
      if (y < rows / 3) {
        ++skyTopCount;
        skyTop += sky;
      }
      if (y < rows / 2) {
        ++topCount;
        warmTop += (h <= 22 || h >= 165) && s >= 90 && v >= 70;
      }
      if (y >= rows / 2) {
        ++skyBottomCount;
        skyBottom += sky;
      }
      if (y >= rows / 4 && y < rows - rows / 4 && x >= cols / 4 && x < cols - cols / 4) {
        ++centreCount;
        warm += (h <= 22 || h >= 165) && s >= 90 && v >= 70;
      }
    }
  }
  const double n = static_cast<double>(rows) * cols;
  m.meanLuma = luma / n;
  m.meanSaturation = saturation / n;
  m.paper = paper / n;
  m.ink = ink / n;
  m.deepDark = deepDark / n;
  m.flat = flat / std::max(1.0, static_cast<double>(rows - 1) * (cols - 1));
  m.green = green / n;
  m.skyTop = skyTopCount ? static_cast<double>(skyTop) / skyTopCount : 0;
  m.skyBottom = skyBottomCount ? static_cast<double>(skyBottom) / skyBottomCount : 0;
  m.warmCentre = centreCount ? static_cast<double>(warm) / centreCount : 0;
  m.warmTop = topCount ? static_cast<double>(warmTop) / topCount : 0;
  m.bright = bright / n;

  // Lines of text: rows with ink, then blank rows, again and again.
  bool inLine = false;
  for (const double count : rowInk) {
    const double share = count / cols;
    if (!inLine && share > 0.03) {
      inLine = true;
      ++m.textLines;
    } else if (inLine && share < 0.005) {
      inLine = false;
    }
  }

  measurePrint(gray, hsv, m);

  cv::Mat gx, gy;
  cv::Sobel(gray, gx, CV_32F, 1, 0);
  cv::Sobel(gray, gy, CV_32F, 0, 1);
  std::int64_t edges = 0, straight = 0;
  for (int y = 1; y + 1 < rows; ++y) {
    const auto* dx = gx.ptr<float>(y);
    const auto* dy = gy.ptr<float>(y);
    for (int x = 1; x + 1 < cols; ++x) {
      const float ax = std::abs(dx[x]), ay = std::abs(dy[x]);
      if (ax + ay < 160) continue;
      ++edges;
      straight += ax > 4 * ay || ay > 4 * ax;
    }
  }
  m.edges = edges / n;
  m.straightEdges = edges ? static_cast<double>(straight) / edges : 0;
  return m;
}

}  // namespace

SceneClassifier::SceneClassifier(const std::string& faceCascade) {
  // Without the cascade file faces go unseen; every other rule still works.
  faces_.load(faceCascade);
}

bool SceneClassifier::hasFace(const cv::Mat& bgr, const cv::Mat& gray) {
  if (faces_.empty()) return false;
  // A face shows some skin-coloured pixels whatever its complexion and light; a picture
  // without any is not searched at all.
  cv::Mat ycrcb, skin;
  cv::cvtColor(bgr, ycrcb, cv::COLOR_BGR2YCrCb);
  cv::inRange(ycrcb, cv::Scalar(0, 133, 77), cv::Scalar(255, 173, 127), skin);
  if (static_cast<size_t>(cv::countNonZero(skin)) < skin.total() / 200) return false;
  cv::Mat equalized;
  cv::equalizeHist(gray, equalized);
  std::vector<cv::Rect> found;
  const int shortSide = std::min(gray.rows, gray.cols);
  const int smallest = std::max(24, shortSide / 12);
  faces_.detectMultiScale(equalized, found, 1.2, 3, 0, cv::Size(smallest, smallest));
  return !found.empty();
}

namespace {

// The picture at the size it is judged at, its grey levels and its measures.
struct Prepared {
  cv::Mat bgr;
  cv::Mat gray;
  Measures m;
};

Prepared prepare(const cv::Mat& picture) {
  Prepared p;
  p.bgr = picture;
  const int longSide = std::max(picture.rows, picture.cols);
  if (longSide > kAnalysisEdge) {
    const double scale = static_cast<double>(kAnalysisEdge) / longSide;
    cv::resize(picture, p.bgr, cv::Size(), scale, scale, cv::INTER_AREA);
  }
  cv::cvtColor(p.bgr, p.gray, cv::COLOR_BGR2GRAY);
  p.m = measure(p.bgr, p.gray);
  return p;
}

bool isScreenGrab(const SceneMetadata& meta, const Measures& m) {
  // A PNG of a screen's size, no camera, large areas of one flat colour.
  return lowerExtension(meta.fileName) == "png" && !meta.cameraModel && isScreenShaped(meta) && m.flat >= 0.3;
}

bool isPage(const Measures& m) {
  // Colourless paper with lines of dark text.
  const bool page = m.meanSaturation < 35 && m.paper >= 0.5 && m.ink >= 0.02 && m.ink <= 0.4 && m.textLines >= 3;
  // Scanned or photographed pages: grey paper, uneven light, small print spread over the page.
  const bool printedPage = m.paperLevel >= 150 && m.meanSaturation < 30 && m.paperLike >= 0.45 && m.printed >= 0.01 &&
                           m.printed <= 0.35 && m.printedMarks >= 40 && m.printedRows >= 0.5 && m.printedColumns >= 0.5;
  return page || printedPage;
}

bool isNight(const Measures& m) { return m.meanLuma < 60 && m.deepDark >= 0.55; }
bool isCity(const Measures& m) { return m.edges >= 0.05 && m.straightEdges >= 0.55 && m.meanSaturation < 100; }

}  // namespace

std::string SceneClassifier::classify(const SceneMetadata& meta, const cv::Mat& picture) {
  if (meta.source == "截图") return kDocuments;
  const Prepared p = prepare(picture);
  const Measures& m = p.m;
  if (isScreenGrab(meta, m) || isPage(m)) return kDocuments;
  if (hasFace(p.bgr, p.gray)) return kPeople;
  if (isNight(m)) return kNight;
  if (isCity(m)) return kCity;
  if (m.skyTop >= 0.45 && m.skyBottom < 0.8) return kLandscape;
  if (m.green >= 0.35) return kPlants;
  if (m.warmCentre >= 0.35) return kFood;
  return kEveryday;
}

std::vector<SceneObservation> SceneClassifier::observe(const SceneMetadata& meta, const cv::Mat& picture) {
  std::vector<SceneObservation> seen;
  if (meta.source == "截图") return {{"screenshot", 0.95}};
  const Prepared p = prepare(picture);
  const Measures& m = p.m;
  const auto add = [&seen](const char* identifier, double confidence) {
    seen.push_back({identifier, std::clamp(confidence, 0.0, 0.99)});
  };
  if (isScreenGrab(meta, m)) add("screenshot", 0.9);
  if (isPage(m)) {
    add("document", 0.85);
    add("text", 0.7);
  }
  if (hasFace(p.bgr, p.gray)) {
    add("portrait", 0.8);
    add("person", 0.7);
  }
  if (isNight(m)) {
    add("night", 0.5 + 0.4 * m.deepDark);
    if (m.bright >= 0.003) add("lamp", 0.3 + 20 * m.bright);
  }
  // A warm sky over a darker ground.
  if (m.warmTop >= 0.25 && m.meanLuma < 150) add("sunset", 0.3 + m.warmTop);
  if (m.skyTop >= 0.45) add("sky", 0.2 + 0.7 * m.skyTop);
  // Bright, colourless ground under the sky line: snow.
  if (m.skyBottom >= 0.6 && m.meanSaturation < 40 && m.meanLuma >= 170) add("snow", 0.2 + 0.5 * m.skyBottom);
  if (isCity(m)) {
    add("building", 0.3 + 4 * m.edges);
    add("architecture", 0.2 + 3 * m.edges);
  }
  if (m.green >= 0.2) add("foliage", 0.2 + m.green);
  if (m.green >= 0.35) add("tree", m.green);
  if (m.warmCentre >= 0.35) add("food", 0.3 + 0.5 * m.warmCentre);
  std::stable_sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.confidence > b.confidence; });
  return seen;
}

std::optional<std::string> SceneClassifier::classifyFile(const std::string& path, const SceneMetadata& meta) {
  return classifyFile(path, meta, loadPixels);
}

std::optional<std::string> SceneClassifier::classifyFile(const std::string& path, const SceneMetadata& meta,
                                                         const PixelLoader& load) {
  if (meta.source == "截图") return kDocuments;
  const cv::Mat pixels = load(path, kAnalysisEdge);
  if (pixels.empty()) return std::nullopt;
  return classify(meta, pixels);
}

cv::Mat SceneClassifier::loadPixels(const std::string& path, int edge) {
  // A camera's preview is decoded straight into pixels at a reduced scale; anything else the
  // thumbnail renderer, which reads every kind of file the library holds, upright, draws.
  if (cv::Mat preview = ThumbnailRenderer::previewPixels(path, edge); !preview.empty()) return preview;
  const auto rendered = ThumbnailRenderer::render(path, edge);
  if (rendered.outcome != ThumbnailRenderer::Outcome::Rendered) return {};
  try {
    return bgrPixels(vips::VImage::new_from_buffer(rendered.jpeg.data(), rendered.jpeg.size(), ""));
  } catch (const vips::VError&) {
    vips_error_clear();
    return {};
  }
}

cv::Mat SceneClassifier::bgrPixels(vips::VImage image) {
  try {
    try {
      image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    } catch (const vips::VError&) {
      // No known way from what the file claims to be: its first bands are taken as they are.
      vips_error_clear();
    }
    if (image.format() == VIPS_FORMAT_USHORT) image = image >> 8;
    if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
    if (image.bands() < 3) {
      const vips::VImage grey = image.extract_band(0);
      image = vips::VImage::bandjoin({grey, grey, grey});
    } else if (image.bands() > 3) {
      image = image.extract_band(0, vips::VImage::option()->set("n", 3));
    }
    size_t size = 0;
    void* memory = image.write_to_memory(&size);
    cv::Mat bgr;
    // OpenCV is handed exactly as many bytes as it reads.
    if (size == static_cast<size_t>(image.width()) * image.height() * 3) {
      cv::cvtColor(cv::Mat(image.height(), image.width(), CV_8UC3, memory), bgr, cv::COLOR_RGB2BGR);
    }
    g_free(memory);
    return bgr;
  } catch (const vips::VError&) {
    vips_error_clear();
    return {};
  }
}

}  // namespace orvane
