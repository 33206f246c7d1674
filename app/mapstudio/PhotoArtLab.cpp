/*
 * Turns a photo into illustration pieces with fixed arithmetic on pixels, keyword lists and one
 * OpenCV segmentation. process() runs the chain: it shrinks the photo to a working image, draws
 * scene clues from it for the archetype, title and caption, and finds a salient box that both
 * seeds the cut-out and places the focal crop. The cut-out, or else the crop, feeds the
 * watercolour, while the sketch uses the crop and the silhouette and colours use the whole working
 * image. All the steps are free of shared state, and a step that finds nothing leaves a default or
 * an empty optional instead of stopping the chain.
 */
#include "PhotoArtLab.h"

#include "vision/ImageFilters.h"
#include "vision/ImageMat.h"
#include "vision/OnDeviceArtEngine.h"
#include "vision/SceneLabelDictionary.h"
#include "vision/TextRecognizer.h"

#include <QPainter>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace {

// Reported when no cut-out is accepted, even if a salient box was found.
const QRectF kNoSubjectBounds(0.22, 0.22, 0.56, 0.56);

// The weights add up to 1000, so the result stays within 0 to 255 and can index a histogram. The
// floating-point twin below keeps the fractions that the edge detection needs when it subtracts
// two blurred values.
int luma(const uchar* p) { return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000; }
double lumaF(const cv::Vec4b& p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; }

// The source scaled by s, then extended at its right and bottom edges to at least 64 a side.
cv::Mat scaledAtLeast64(const QImage& source, double maxSide) {
  // The cap at 1 means a small picture is never enlarged, only padded. With maxSide 760, a 1520 ×
  // 40 strip scales by 0.5 to 760 × 20 and is then padded to 760 × 64 by repeating its bottom row.
  // Callers return early on a null image, which would leave nothing to resize.
  const double s = std::min(maxSide / std::max(source.width(), source.height()), 1.0);
  const int w = std::max(int(std::floor(s * source.width())), 1), h = std::max(int(std::floor(s * source.height())), 1);
  cv::Mat rgba = ImageMat::rgba(source.convertToFormat(QImage::Format_RGBA8888));
  cv::Mat scaled;
  cv::resize(rgba, scaled, cv::Size(w, h), 0, 0, cv::INTER_AREA);
  const int W = std::max(w, 64), H = std::max(h, 64);
  if (W == w && H == h) return scaled;
  cv::Mat extended;
  cv::copyMakeBorder(scaled, extended, 0, H - h, 0, W - w, cv::BORDER_REPLICATE);
  return extended;
}

}  // namespace

QString PhotoArtLab::rawValue(ArtSceneArchetype a) {
  switch (a) {
    case ArtSceneArchetype::CoastalWaterside: return QStringLiteral("coastalWaterside");
    case ArtSceneArchetype::MountainForest: return QStringLiteral("mountainForest");
    case ArtSceneArchetype::HistoricArchitecture: return QStringLiteral("historicArchitecture");
    case ArtSceneArchetype::CafeStreet: return QStringLiteral("cafeStreet");
    case ArtSceneArchetype::PortraitMoment: return QStringLiteral("portraitMoment");
    case ArtSceneArchetype::GeneralTravel: break;
  }
  // Shared by GeneralTravel and by any value outside the enum.
  return QStringLiteral("generalTravel");
}

// Never enlarges. A 3600 × 2400 photo gets the factor 0.5 and becomes 1800 × 1200; the floor of 1
// keeps a very thin photo from losing a whole dimension.
QSize PhotoArtLab::workingSize(QSize photo) {
  const int longer = std::max(photo.width(), photo.height());
  if (longer <= kWorkingSide) return photo;
  const double s = double(kWorkingSide) / longer;
  return {std::max(int(std::floor(s * photo.width())), 1), std::max(int(std::floor(s * photo.height())), 1)};
}

// Tags and recognised text count alike. Keywords match as substrings of the joined lower-case
// text, so "waterfall" counts as "water"; the joining space keeps a keyword from forming across
// two entries.
ArtSceneArchetype PhotoArtLab::archetype(const QStringList& labels, const QStringList& texts) {
  const QString all = (labels + texts).join(QLatin1Char(' ')).toLower();
  struct Group {
    ArtSceneArchetype archetype;
    std::initializer_list<const char*> keywords;
  };
  // Order is priority: the first group with a hit wins, however many hits a later one has. A photo
  // tagged "person" and "water" is therefore CoastalWaterside. Reordering the groups, or adding a
  // short keyword, changes the result for other photos.
  const Group groups[] = {
      {ArtSceneArchetype::CoastalWaterside,
       {"water", "ocean", "sea", "river", "lake", "beach", "coast", "bridge", "boat", "harbor", "stream"}},
      {ArtSceneArchetype::HistoricArchitecture,
       {"temple", "shrine", "castle", "pagoda", "tower", "architecture", "cathedral", "church"}},
      {ArtSceneArchetype::MountainForest, {"mountain", "forest", "tree", "foliage", "park", "garden", "flower", "wood"}},
      {ArtSceneArchetype::CafeStreet, {"cafe", "coffee", "restaurant", "shop", "train", "tram", "street", "market"}},
      {ArtSceneArchetype::PortraitMoment, {"person", "people", "portrait", "cat", "dog"}},
  };
  for (const Group& g : groups) {
    for (const char* k : g.keywords) {
      if (all.contains(QLatin1String(k))) return g.archetype;
    }
  }
  return ArtSceneArchetype::GeneralTravel;
}

std::pair<QString, QString> PhotoArtLab::poeticCaptions(ArtSceneArchetype a, const QStringList& zh,
                                                        const QStringList& texts, const QString& place) {
  // Falls through place, first recognised text, first label and a fixed title. value(0) yields an
  // empty string for an empty list, so no size check is needed.
  QString title = place.trimmed();
  if (title.isEmpty()) title = texts.value(0);
  if (title.isEmpty()) title = zh.value(0);
  if (title.isEmpty()) title = QStringLiteral("旅途记忆");
  QString caption;
  switch (a) {
    case ArtSceneArchetype::CoastalWaterside: caption = QStringLiteral("听见风与水波漫过岸边 · By the Water"); break;
    case ArtSceneArchetype::MountainForest: caption = QStringLiteral("漫步山林光影与青翠树梢 · Into the Woods"); break;
    case ArtSceneArchetype::HistoricArchitecture: caption = QStringLiteral("檐角与时光凝结的城市切片 · Timeless Landmarks"); break;
    case ArtSceneArchetype::CafeStreet: caption = QStringLiteral("转角街巷与慢行烟火 · Slow Street Sketch"); break;
    case ArtSceneArchetype::PortraitMoment: caption = QStringLiteral("此刻微风与温柔定格 · A Quiet Moment"); break;
    case ArtSceneArchetype::GeneralTravel:
      // Uses at most two labels: two are joined by 与, a single one stands alone.
      caption = zh.isEmpty() ? QStringLiteral("走过的风景写成手帐 · Travel Journal")
                             : zh.mid(0, 2).join(QStringLiteral("与")) + QStringLiteral("里的慢行手帐 · Travel Sketch");
      break;
  }
  return {title, caption};
}

std::optional<QRectF> PhotoArtLab::salientBox(const QImage& image) {
  // Colour-contrast saliency on a 64 × 64 picture: how far each (slightly blurred) pixel's Lab
  // colour lies from the picture's mean colour.
  const cv::Mat rgb = ImageMat::rgb(image);
  if (rgb.empty()) return std::nullopt;
  cv::Mat small;
  cv::resize(rgb, small, cv::Size(64, 64), 0, 0, cv::INTER_AREA);
  cv::Mat lab;
  // Floating-point Lab conversion expects channels from 0 to 1 and gives lightness from 0 to 100,
  // the scale on which the flatness limit of 3 below is measured.
  small.convertTo(lab, CV_32FC3, 1 / 255.0);
  cv::cvtColor(lab, lab, cv::COLOR_RGB2Lab);
  cv::GaussianBlur(lab, lab, cv::Size(5, 5), 0);
  const cv::Scalar mean = cv::mean(lab);
  cv::Mat saliency(64, 64, CV_32F);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const cv::Vec3f p = lab.at<cv::Vec3f>(y, x);
      saliency.at<float>(y, x) = float(std::hypot(p[0] - mean[0], std::hypot(p[1] - mean[1], p[2] - mean[2])));
    }
  }
  double lo = 0, hi = 0;
  cv::minMaxLoc(saliency, &lo, &hi);
  // Tested before the weighting and normalising below, since stretching to 0 to 1 would make faint
  // noise look as strong as a real subject.
  if (hi < 3) return std::nullopt;  // a flat picture has nothing that draws the eye
  // Photographers frame their subject near the middle: a soft centre weight.
  cv::Mat centre(64, 64, CV_32F);
  // 31.5 is the middle of the indices 0 to 63. At a corner both offsets are about 0.492, which
  // leaves a weight of about 0.30, so a strong subject off centre can still win.
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const double dx = (x - 31.5) / 64, dy = (y - 31.5) / 64;
      centre.at<float>(y, x) = float(std::exp(-(dx * dx + dy * dy) / (2 * 0.45 * 0.45)));
    }
  }
  saliency = saliency.mul(centre);
  cv::normalize(saliency, saliency, 0, 1, cv::NORM_MINMAX);
  // Twice the mean adapts to how busy the picture is: a mean of 0.2 gives 0.4. A mean of 0.6 would
  // give 1.2, above every normalised value, so the cap at 0.9 lets the peak through.
  const double threshold = 2 * cv::mean(saliency)[0];
  cv::Mat binary = saliency > std::min(threshold, 0.9);
  // Nearby salient spots make one region.
  cv::morphologyEx(binary, binary, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(7, 7)));
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8);
  int best = -1, bestArea = 0;
  // Label 0 is the background and is skipped. The largest region wins, and the first one on a tie;
  // regions under 4 of the 4096 cells are dropped as specks.
  for (int i = 1; i < n; ++i) {
    if (stats.at<int>(i, cv::CC_STAT_AREA) > bestArea) {
      bestArea = stats.at<int>(i, cv::CC_STAT_AREA);
      best = i;
    }
  }
  if (best < 0 || bestArea < 4) return std::nullopt;
  return QRectF(stats.at<int>(best, cv::CC_STAT_LEFT) / 64.0, stats.at<int>(best, cv::CC_STAT_TOP) / 64.0,
                stats.at<int>(best, cv::CC_STAT_WIDTH) / 64.0, stats.at<int>(best, cv::CC_STAT_HEIGHT) / 64.0);
}

QRectF PhotoArtLab::focalRect(const std::optional<QRectF>& salient) {
  if (!salient) return {0.12, 0.12, 0.76, 0.76};
  const double cx = salient->center().x(), cy = salient->center().y();
  const double w = std::clamp(salient->width() * 1.45, 0.56, 0.88);
  const double h = std::clamp(salient->height() * 1.45, 0.56, 0.88);
  return {std::max(std::min(cx - w / 2, 1 - w), 0.0), std::max(std::min(cy - h / 2, 1 - h), 0.0), w, h};
}

std::optional<QRectF> PhotoArtLab::acceptedCutoutBounds(const QImage& cutout) {
  if (cutout.isNull()) return std::nullopt;
  // Squashing to a square grid ignores the aspect ratio, so cell counts and bounds are directly
  // fractions of the picture.
  const QImage grid = cutout.convertToFormat(QImage::Format_ARGB32).scaled(72, 72, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  int count = 0, minX = 72, minY = 72, maxX = -1, maxY = -1;
  for (int y = 0; y < 72; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(grid.constScanLine(y));
    for (int x = 0; x < 72; ++x) {
      if (qAlpha(line[x]) <= 35) continue;
      ++count;
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  }
  // Of the 72 × 72 = 5184 cells, 260 to 4147 must be covered: less is a scrap, more means the
  // background was hardly removed. The check on the bounds then rejects thin slivers that cover
  // enough cells.
  const double share = count / 5184.0;
  if (count <= 10 || share < 0.05 || share > 0.8) return std::nullopt;
  const QRectF bounds(minX / 72.0, minY / 72.0, std::max(maxX - minX, 1) / 72.0, std::max(maxY - minY, 1) / 72.0);
  if (bounds.width() <= 0.08 || bounds.height() <= 0.08) return std::nullopt;
  return bounds;
}

// Returns the source unchanged when it is null or a filter yields nothing. A cut-out keeps its own
// alpha as straight alpha; any other source has its alpha replaced by the paper edge and comes
// back premultiplied.
QImage PhotoArtLab::watercolorMini(const QImage& source, bool isCutout) {
  if (source.isNull()) return source;
  const cv::Mat scaled = scaledAtLeast64(source, 760);
  // Median twice and noise reduction (level 0.08, sharpness 0.25): D; posterize 7.5 and colour
  // controls (saturation 0.78, contrast 0.94, brightness 0.06): E; blurs of D at 0.9 and 3.0.
  const cv::Mat D = ImageFilters::reduceNoise(ImageFilters::median3(ImageFilters::median3(scaled)), 0.08, 0.25);
  const cv::Mat E = ImageFilters::colorControls(ImageFilters::posterize(D, 7.5), 0.78, 0.94, 0.06);
  const cv::Mat fine = ImageFilters::gaussian(D, 0.9);
  const cv::Mat coarse = ImageFilters::gaussian(D, 3.0);
  if (E.empty() || fine.empty() || coarse.empty()) return source;
  const int W = E.cols, H = E.rows;
  cv::Mat out(H, W, CV_8UC4);
  for (int y = 0; y < H; ++y) {
    // Dividing by H − 1, and by W − 1 below, relies on the minimum side of 64 from
    // scaledAtLeast64().
    const double t = double(y) / (H - 1);
    for (int x = 0; x < W; ++x) {
      const double u = double(x) / (W - 1);
      const cv::Vec4b e = E.at<cv::Vec4b>(y, x);
      cv::Vec4b& o = out.at<cv::Vec4b>(y, x);
      if (isCutout && e[3] <= 17) {
        o = cv::Vec4b(0, 0, 0, 0);
        continue;
      }
      // Positive where a pixel is darker than its surroundings, which marks contours and dark
      // detail. The excess over 6.5 becomes the share of ink: a difference of 17.5 gives 11 / 22 =
      // 0.5, and from about 23.2 on it stays at 0.76, so the wash still shows through.
      const double d = lumaF(coarse.at<cv::Vec4b>(y, x)) - lumaF(fine.at<cv::Vec4b>(y, x));
      const double q = d > 6.5 ? std::min((d - 6.5) / 22, 0.76) : 0;
      // A slow diagonal wave for the uneven wash, and a grain from the low five bits of a
      // coordinate mix, between −9.75 and 10.4. Both depend on position alone, so the same source
      // gives the same picture.
      const double w = std::sin(9 * t + 14 * u);
      const double g = ((((3 * y) ^ (5 * x)) & 31) - 15) * 0.65;
      // Compresses the colours towards light paper: without wash and grain, red 0 becomes 39.52
      // and red 255 becomes 253.72. Wash and grain can push that above 255, hence the clamp in
      // byte().
      double r = 0.84 * e[0] + 39.52 + 5 * w + g, gr = 0.84 * e[1] + 38.72 + 4.5 * w + g, b = 0.83 * e[2] + 39.27 + 3.5 * w + g;
      if (q > 0.01) {
        r = 38 * q + (1 - q) * r, gr = 46 * q + (1 - q) * gr, b = 62 * q + (1 - q) * b;
      }
      double a = e[3];
      if (!isCutout) {
        // An uneven paper edge.
        double m = (std::min(std::min(t, 1 - t), std::min(u, 1 - u)) + 0.018 * std::sin(19 * t + 37 * u) +
                    0.014 * std::cos(23 * u - 41 * t)) / 0.085;
        // The fade spans about 0.085 of each side, shifted by the two waves. Without them, a pixel
        // 0.0425 from the nearest edge gets m = 0.5, so its colours are halved and its alpha is
        // 127.
        m = std::clamp(m, 0.0, 1.0);
        r *= m, gr *= m, b *= m;
        a = 255 * m;
      }
      const auto byte = [](double v) { return uchar(std::clamp(int(v), 0, 255)); };
      o = cv::Vec4b(byte(r), byte(gr), byte(b), byte(a));
    }
  }
  // The paper edge multiplies the colours by its alpha, so those pixels are premultiplied already.
  QImage image = ImageMat::fromRgba(out);
  // Only relabels the bytes. A converting call would multiply the colours by alpha a second time
  // and darken the edge.
  if (!isCutout) image.reinterpretAsFormat(QImage::Format_RGBA8888_Premultiplied);
  return image;
}

// Keeps just the strokes, on a transparent ground: a pixel gets ink where it is darker than its
// blurred surroundings by more than 6.
QImage PhotoArtLab::pencilSketch(const QImage& crop) {
  if (crop.isNull()) return crop;
  const cv::Mat scaled = scaledAtLeast64(crop, 640);
  const cv::Mat fine = ImageFilters::gaussian(scaled, 0.8);
  const cv::Mat coarse = ImageFilters::gaussian(scaled, 2.8);
  if (fine.empty() || coarse.empty()) return crop;
  const int W = scaled.cols, H = scaled.rows;
  QImage sketch(W, H, QImage::Format_RGBA8888_Premultiplied);
  sketch.fill(Qt::transparent);
  for (int y = 0; y < H; ++y) {
    uchar* line = sketch.scanLine(y);
    const double v = double(y) / (H - 1);
    for (int x = 0; x < W; ++x) {
      const double u = double(x) / (W - 1);
      const double k = std::max(lumaF(coarse.at<cv::Vec4b>(y, x)) - lumaF(fine.at<cv::Vec4b>(y, x)) - 6, 0.0) / 24;
      // A round vignette in fractions of the sides: full strength up to 0.34 from the centre, none
      // from 0.56 on, so the corners at about 0.71 stay empty.
      const double m = (0.56 - std::hypot(u - 0.5, v - 0.5)) / 0.22;
      // A luma difference of 18 gives k = 0.5; at distance 0.45 from the centre m is 0.5 too, so
      // strength is 0.25 and the pixel is stored as (15, 14, 13) with alpha 63. Colour and alpha
      // share the factor, as the premultiplied format requires.
      const double strength = std::min(k, 0.75) * std::clamp(m, 0.0, 1.0);
      if (strength <= 0.04) continue;
      line[4 * x] = uchar(62 * strength);
      line[4 * x + 1] = uchar(58 * strength);
      line[4 * x + 2] = uchar(54 * strength);
      line[4 * x + 3] = uchar(255 * strength);
    }
  }
  return sketch;
}

// Inks the darker parts at the left and right of the photo and leaves the rest transparent. A
// non-null photo yields an image even if no pixel qualifies, so a result does not prove that there
// is ink in it.
std::optional<QImage> PhotoArtLab::silhouette(const QImage& working) {
  if (working.isNull()) return std::nullopt;
  const int W = std::min(working.width(), 640);
  const int H = std::max(int(std::floor(double(working.height()) * W / std::max(working.width(), 1))), 1);
  const QImage small = working.convertToFormat(QImage::Format_RGBA8888).scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  std::array<int, 256> histogram{};
  for (int y = 0; y < H; ++y) {
    const uchar* line = small.constScanLine(y);
    for (int x = 0; x < W; ++x) ++histogram[size_t(std::min(luma(line + 4 * x), 255))];
  }
  // Finds the luma below or at which 40 % of the pixels lie, so the cut follows the photo's
  // exposure. The clamp afterwards keeps a very dark photo from losing its shapes and a very
  // bright one from turning mostly to ink.
  const int wanted = int(std::floor(0.4 * W * H));
  int T = 255, running = 0;
  for (int i = 0; i < 256; ++i) {
    running += histogram[size_t(i)];
    if (running >= wanted) {
      T = i;
      break;
    }
  }
  T = std::clamp(T, 62, 142);
  QImage out(W, H, QImage::Format_RGBA8888_Premultiplied);
  out.fill(Qt::transparent);
  for (int y = 0; y < H; ++y) {
    const uchar* in = small.constScanLine(y);
    uchar* line = out.scanLine(y);
    const double v = H > 1 ? double(y) / (H - 1) : 0;
    for (int x = 0; x < W; ++x) {
      const double u = double(x) / (std::max(W, 2) - 1);
      // Leaves the middle columns, the top tenth and the bottom 14 % clear, so ink appears only in
      // two side bands.
      if (!(v > 0.1 && v < 0.86) || (u >= 0.34 && u <= 0.66)) continue;
      const int n = ((21 * x) ^ (29 * y)) & 31;
      // The position pattern n, 0 to 31, moves the threshold by −7 to +8 and roughens the outline.
      // It also varies the ink by c, 0 to 17, so the shapes are not a flat tone.
      if (luma(in + 4 * x) < T + (n - 15) / 2) {
        const int c = n < 18 ? n : n - 18;
        // Alpha 244 of opaque ink, stored premultiplied.
        line[4 * x] = uchar((36 + c) * 244 / 255);
        line[4 * x + 1] = uchar((37 + c) * 244 / 255);
        line[4 * x + 2] = uchar((34 + c) * 244 / 255);
        line[4 * x + 3] = 244;
      }
    }
  }
  return out;
}

// Averages a 24 × 24 reduction for the paper and picks one of its cells for the accent. A null
// image gets fixed colours.
std::pair<QColor, QColor> PhotoArtLab::colours(const QImage& working) {
  if (working.isNull()) return {QColor::fromRgbF(0.965f, 0.945f, 0.905f), QColor::fromRgbF(0.16f, 0.36f, 0.62f)};
  const QImage small = working.convertToFormat(QImage::Format_RGBA8888).scaled(24, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  double sum[3] = {};
  // Starting below zero lets even a grey cell replace the default blue, which survives only when
  // no cell has a mean strictly between 0.22 and 0.78. On a tie the first cell in scan order
  // stays.
  double bestSaturation = -1;
  QColor accent = QColor::fromRgbF(0.16f, 0.36f, 0.62f);
  for (int y = 0; y < 24; ++y) {
    const uchar* line = small.constScanLine(y);
    for (int x = 0; x < 24; ++x) {
      const double r = line[4 * x] / 255.0, g = line[4 * x + 1] / 255.0, b = line[4 * x + 2] / 255.0;
      sum[0] += r, sum[1] += g, sum[2] += b;
      const double mean = (r + g + b) / 3;
      const double saturation = std::max({r, g, b}) - std::min({r, g, b});
      if (mean > 0.22 && mean < 0.78 && saturation > bestSaturation) {
        bestSaturation = saturation;
        accent = QColor::fromRgbF(float(r), float(g), float(b));
      }
    }
  }
  // The photo tints the paper by at most 0.07 per channel, so it stays light and slightly warm
  // whatever the picture: red runs from 0.900 to 0.970, blue from 0.852 to 0.922. An average of
  // 0.5 in every channel gives about (0.935, 0.919, 0.887).
  const QColor paper = QColor::fromRgbF(float(0.90024 + 0.07 * sum[0] / 576), float(0.8835 + 0.07 * sum[1] / 576),
                                        float(0.85188 + 0.07 * sum[2] / 576));
  return {paper, accent};
}

// Every image slot holds the photo as passed, so all are null when process() comes here with a
// null photo. The cut-out and silhouette stay unset.
OnDeviceArtArtifacts PhotoArtLab::fallback(const QImage& photo, const QString& placeName) {
  OnDeviceArtArtifacts a;
  a.originalImage = a.focalCropImage = a.watercolorMiniImage = a.pencilSketchImage = photo;
  a.subjectBoundingRect = {0.25, 0.25, 0.5, 0.5};
  a.semanticLabels = {QStringLiteral("旅途时光")};
  a.poeticTitle = placeName.isEmpty() ? QStringLiteral("旅途记忆") : placeName;
  a.poeticCaption = QStringLiteral("Moments captured in light.");
  a.dominantPaperTint = QColor::fromRgbF(0.965f, 0.945f, 0.905f);
  a.accentColor = QColor::fromRgbF(0.16f, 0.38f, 0.68f);
  return a;
}

OnDeviceArtArtifacts PhotoArtLab::process(const QImage& photo, const QString& placeName,
                                          const std::vector<SceneObservation>& observations,
                                          const TextRecognizer& reader) {
  if (photo.isNull()) return fallback(photo, placeName);
  OnDeviceArtArtifacts a;
  const QSize size = workingSize(photo.size());
  const QImage working = size == photo.size() ? photo : photo.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  a.originalImage = working;

  const auto clues = OnDeviceArtEngine::extractLandmarkClues(working, observations, reader);
  // Must precede the captions, which choose their wording by archetype.
  a.archetype = archetype(clues.sceneTags, clues.texts);
  std::tie(a.poeticTitle, a.poeticCaption) = poeticCaptions(a.archetype, clues.zhTags, clues.texts, placeName);

  // Subject: GrabCut seeded by the salient box, on a copy of at most 480 pixels a side; the mask
  // is scaled back to the working image. Kept only when its shape passes the measuring grid.
  const std::optional<QRectF> salient = salientBox(working);
  a.subjectBoundingRect = kNoSubjectBounds;
  if (salient) {
    const QImage seedImage = working.scaled(480, 480, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    cv::Mat bgr;
    cv::cvtColor(ImageMat::rgb(seedImage), bgr, cv::COLOR_RGB2BGR);
    const cv::Rect box(int(salient->x() * bgr.cols), int(salient->y() * bgr.rows),
                       std::max(int(salient->width() * bgr.cols), 2), std::max(int(salient->height() * bgr.rows), 2));
    // Leaves at least a one-pixel border outside the rectangle. GrabCut takes the outside as
    // certain background and needs samples there to build its colour model, so a salient box
    // filling the picture has to be trimmed.
    const cv::Rect inside = box & cv::Rect(1, 1, bgr.cols - 2, bgr.rows - 2);
    if (inside.area() > 4) {
      cv::Mat mask(bgr.size(), CV_8UC1, cv::Scalar(cv::GC_BGD)), bg, fg;
      try {
        cv::grabCut(bgr, mask, inside, bg, fg, 4, cv::GC_INIT_WITH_RECT);
        // The comparisons give 255 for certain or probable foreground and 0 elsewhere, so the mask
        // serves directly as alpha. Enlarging it with linear interpolation softens the outline.
        cv::Mat foreground = (mask == cv::GC_FGD) | (mask == cv::GC_PR_FGD);
        cv::Mat alpha;
        cv::resize(foreground, alpha, cv::Size(working.width(), working.height()), 0, 0, cv::INTER_LINEAR);
        cv::Mat rgba = ImageMat::rgba(working);
        cv::insertChannel(alpha, rgba, 3);
        const QImage cutout = ImageMat::fromRgba(rgba);
        // Cut-out, flag and bounds are set together or not at all; the watercolour step below
        // relies on the flag matching the image it is given.
        if (const auto bounds = acceptedCutoutBounds(cutout)) {
          a.subjectCutout = cutout;
          a.hasTrueSubjectCutout = true;
          a.subjectBoundingRect = *bounds;
        }
      } catch (const cv::Exception&) {
        // No cut-out; the focal crop stands in.
      }
    }
  }

  const QRectF focal = focalRect(salient);
  // Rounds outwards to whole pixels, so the crop can reach one pixel past the image; the
  // intersection trims that.
  const QRect pixels = QRectF(focal.x() * working.width(), focal.y() * working.height(), focal.width() * working.width(),
                              focal.height() * working.height()).toAlignedRect() & working.rect();
  a.focalCropImage = pixels.isEmpty() ? working : working.copy(pixels);
  // The flag selects the alpha handling: a cut-out keeps its outline, the rectangular crop gets a
  // paper edge.
  a.watercolorMiniImage = watercolorMini(a.subjectCutout.value_or(a.focalCropImage), a.hasTrueSubjectCutout);
  a.pencilSketchImage = pencilSketch(a.focalCropImage);
  a.silhouetteBackground = silhouette(working);
  std::tie(a.dominantPaperTint, a.accentColor) = colours(working);
  a.semanticLabels = clues.zhTags.isEmpty() ? QStringList{QStringLiteral("自然光影")} : clues.zhTags.mid(0, 5);
  a.recognizedTexts = clues.texts;
  return a;
}
