#include "portfoliobook/PortfolioBackgroundEngine.h"

#include "portfoliobook/PortfolioImageLoader.h"
#include "portfoliobook/PortfolioPagePainter.h"
#include "portfoliobook/PortfolioTheme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QRadialGradient>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace PortfolioBackgroundEngine {

namespace {

// A raster stage that could not make its picture; render() names it to the user.
struct StageFailure {
  QString stage;
};

// The picture a stage made, or the stage's failure.
QImage made(QImage image, const char* stage) {
  if (image.isNull()) throw StageFailure{QString::fromLatin1(stage)};
  return image;
}

RGB average(const std::vector<RGB>& colors) {
  if (colors.empty()) return {0.2, 0.2, 0.2};
  RGB sum{0, 0, 0};
  for (const RGB& c : colors) {
    for (int i = 0; i < 3; ++i) sum[i] += c[i];
  }
  for (double& v : sum) v /= static_cast<double>(colors.size());
  return sum;
}

double chroma(const RGB& c) { return *std::max_element(c.begin(), c.end()) - *std::min_element(c.begin(), c.end()); }

QColor opaque(const RGB& c) {
  return QColor::fromRgbF(static_cast<float>(std::clamp(c[0], 0.0, 1.0)), static_cast<float>(std::clamp(c[1], 0.0, 1.0)),
                          static_cast<float>(std::clamp(c[2], 0.0, 1.0)));
}

RGB lightened(const RGB& c, double by) { return {c[0] + (1 - c[0]) * by, c[1] + (1 - c[1]) * by, c[2] + (1 - c[2]) * by}; }

// Three passes of a box blur approximate a Gaussian; outside the picture counts as transparent
// black, so blurred borders fade (and the final pass, making them opaque, darkens them).
void boxBlurPass(QImage& img, int radius, bool horizontal) {
  const int w = img.width();
  const int h = img.height();
  const int lines = horizontal ? h : w;
  const int length = horizontal ? w : h;
  const int window = 2 * radius + 1;
  std::vector<quint32> line(static_cast<size_t>(length));
  for (int l = 0; l < lines; ++l) {
    auto at = [&](int i) -> quint32& {
      return horizontal ? reinterpret_cast<quint32*>(img.scanLine(l))[i] : reinterpret_cast<quint32*>(img.scanLine(i))[l];
    };
    for (int i = 0; i < length; ++i) line[static_cast<size_t>(i)] = at(i);
    int sum[4] = {0, 0, 0, 0};
    auto add = [&](int i, int sign) {
      if (i < 0 || i >= length) return;
      const quint32 p = line[static_cast<size_t>(i)];
      sum[0] += sign * static_cast<int>(qAlpha(p));
      sum[1] += sign * static_cast<int>(qRed(p));
      sum[2] += sign * static_cast<int>(qGreen(p));
      sum[3] += sign * static_cast<int>(qBlue(p));
    };
    for (int i = -radius; i <= radius; ++i) add(i, 1);
    for (int i = 0; i < length; ++i) {
      at(i) = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
      add(i - radius, -1);
      add(i + radius + 1, 1);
    }
  }
}

// A Gaussian-like blur of the given radius, done at a scale where the radius is about eight
// pixels: the result is smooth, so nothing is lost by scaling it back up.
QImage blurred(const QImage& image, double radius) {
  if (radius < 0.5) return image;
  const double scale = std::min(1.0, 8.0 / radius);
  const int sw = std::max(1, static_cast<int>(std::lround(image.width() * scale)));
  const int sh = std::max(1, static_cast<int>(std::lround(image.height() * scale)));
  QImage small = image.scaled(sw, sh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int r = std::max(1, static_cast<int>(std::lround(radius * scale / 2)));
  for (int pass = 0; pass < 3; ++pass) {
    boxBlurPass(small, r, true);
    boxBlurPass(small, r, false);
  }
  return small.scaled(image.width(), image.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage canvas(int w, int h, const QColor& color) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return image;
}

QImage stretched(const QImage& image, int w, int h) {
  return image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

RGB averageColorOf(const QImage& image) {
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (rgba.isNull()) return {0.2, 0.2, 0.2};
  RGB sum{0, 0, 0};
  qint64 n = 0;
  const qint64 total = static_cast<qint64>(rgba.width()) * rgba.height();
  for (qint64 i = 0; i < total; i += 4) {
    const uchar* p = rgba.constScanLine(static_cast<int>(i / rgba.width())) + (i % rgba.width()) * 4;
    for (int c = 0; c < 3; ++c) sum[c] += p[c] / 255.0;
    ++n;
  }
  if (n == 0) return {0.2, 0.2, 0.2};
  for (double& v : sum) v /= static_cast<double>(n);
  return sum;
}

QImage colorField(const QImage& source, int w, int h) {
  made(source.convertToFormat(QImage::Format_RGBA8888_Premultiplied), "colorField.readRGBA");
  const std::vector<RGB> regions = regionColors(source);
  QImage grid = made(QImage(6, 4, QImage::Format_RGB32), "colorField.gridImage");
  for (int i = 0; i < 24; ++i) {
    const RGB& c = regions[static_cast<size_t>(i)];
    auto byte = [](double v) { return static_cast<int>(std::clamp(v * 255, 0.0, 255.0)); };
    grid.setPixel(i % 6, i / 6, qRgb(byte(c[0]), byte(c[1]), byte(c[2])));
  }
  return blurred(stretched(grid, w, h), std::max(std::min(w, h) / 300.0, 2.0));
}

QImage edgeExtension(const QImage& source, int w, int h) {
  const int W = source.width();
  const int H = source.height();
  const int bandH = std::max(H * 8 / 100, 1);
  const int bandW = std::max(W * 8 / 100, 1);
  const auto strip = [&](int x, int y, int sw, int sh, bool sideways) {
    const QImage cut = made(source.copy(x, y, sw, sh), "edgeExtension.crop");
    return made(cut.mirrored(sideways, !sideways), "edgeExtension.mirror");
  };
  const QImage top = strip(0, 0, W, bandH, false);
  const QImage bottom = strip(0, H - bandH, W, bandH, false);
  const QImage left = strip(0, 0, bandW, H, true);
  const QImage right = strip(W - bandW, 0, bandW, H, true);
  const RGB mean = average({averageColorOf(top), averageColorOf(bottom), averageColorOf(left), averageColorOf(right)});
  QImage out = canvas(w, h, opaque(lightened(mean, 0.08)));
  {
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SoftLight);
    p.drawImage(0, 0, blurred(stretched(stretched(source, 24, 16), w, h), std::min(w, h) / 6.0));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const int bandY = static_cast<int>(std::lround(h * 0.16));
    const int bandX = static_cast<int>(std::lround(w * 0.16));
    p.drawImage(QRect(0, 0, w, bandY), top);
    p.drawImage(QRect(0, h - bandY, w, bandY), bottom);
    p.drawImage(QRect(0, 0, bandX, h), left);
    p.drawImage(QRect(w - bandX, 0, bandX, h), right);
  }
  out = blurred(out, std::min(w, h) * 0.08);
  // A soft vignette: the corners darkened a fifth.
  QPainter p(&out);
  QRadialGradient vignette(QPointF(w / 2.0, h / 2.0), std::hypot(w, h) / 2.0 * 1.35 / 1.35);
  vignette.setColorAt(0.0, QColor(0, 0, 0, 0));
  vignette.setColorAt(0.6, QColor(0, 0, 0, 0));
  vignette.setColorAt(1.0, QColor(0, 0, 0, 51));
  p.fillRect(out.rect(), vignette);
  return out;
}

QImage textureField(const QImage& source, int w, int h, const RGB& base) {
  QImage out = canvas(w, h, opaque(lightened(base, 0.1)));
  QPainter p(&out);
  p.setCompositionMode(QPainter::CompositionMode_Overlay);
  p.drawImage(0, 0, blurred(stretched(stretched(source, 20, 14), w, h), std::min(w, h) * 0.125));
  return out;
}

}  // namespace

double luminance(const RGB& c) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; }

std::vector<RGB> regionColors(const QImage& image) {
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  std::vector<RGB> regions;
  const int W = rgba.width();
  const int H = rgba.height();
  std::vector<uchar> channel[3];
  for (int r = 0; r < 4; ++r) {
    const int y0 = r * H / 4;
    const int y1 = std::max(y0 + 1, (r + 1) * H / 4);
    for (int c = 0; c < 6; ++c) {
      const int x0 = c * W / 6;
      const int x1 = std::max(x0 + 1, (c + 1) * W / 6);
      for (auto& v : channel) v.clear();
      for (int y = y0; y < std::min(y1, H); ++y) {
        const uchar* line = rgba.constScanLine(y);
        for (int x = x0; x < std::min(x1, W); ++x) {
          for (int k = 0; k < 3; ++k) channel[k].push_back(line[x * 4 + k]);
        }
      }
      RGB color{0.2, 0.2, 0.2};
      if (!channel[0].empty()) {
        for (int k = 0; k < 3; ++k) {
          std::sort(channel[k].begin(), channel[k].end());
          color[static_cast<size_t>(k)] = channel[k][channel[k].size() / 2] / 255.0;
        }
      }
      regions.push_back(color);
    }
  }
  return regions;
}

Palette computePalette(const QImage& image) {
  Palette palette;
  if (image.isNull()) return palette;
  const std::vector<RGB> regions = regionColors(image);
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  double lumaSum = 0;
  qint64 n = 0;
  const qint64 total = static_cast<qint64>(rgba.width()) * rgba.height();
  for (qint64 i = 0; i < total; i += 4) {
    const uchar* p = rgba.constScanLine(static_cast<int>(i / rgba.width())) + (i % rgba.width()) * 4;
    lumaSum += luminance({p[0] / 255.0, p[1] / 255.0, p[2] / 255.0});
    ++n;
  }
  palette.averageLuma = n ? lumaSum / static_cast<double>(n) : 0.2;
  palette.dominant = average(regions);
  std::vector<RGB> byLuma = regions;
  std::stable_sort(byLuma.begin(), byLuma.end(), [](const RGB& a, const RGB& b) { return luminance(a) < luminance(b); });
  const size_t count = byLuma.size();
  const size_t f = count > 3 ? count / 4 : 1;
  palette.deep = average({byLuma.begin(), byLuma.begin() + static_cast<std::ptrdiff_t>(std::min(f, count))});
  palette.secondary = count > f ? average({byLuma.begin(), byLuma.end() - static_cast<std::ptrdiff_t>(f)}) : average(byLuma);
  std::vector<RGB> byChroma = regions;
  std::stable_sort(byChroma.begin(), byChroma.end(), [](const RGB& a, const RGB& b) { return chroma(a) > chroma(b); });
  const size_t top = std::max<size_t>(1, static_cast<size_t>(std::ceil(static_cast<double>(count) * 0.2)));
  palette.accent = average({byChroma.begin(), byChroma.begin() + static_cast<std::ptrdiff_t>(std::min(top, count))});
  return palette;
}

namespace {

QImage finalPass(const QImage& rendered, BackgroundMode mode, double intensity, const RGB& base) {
  const double a = std::clamp(std::isnan(intensity) ? 0.0 : intensity, 0.0, 1.0);
  const QImage pixels = made(rendered.convertToFormat(QImage::Format_RGBA8888_Premultiplied), "postProcess.readRGBA");
  // The output buffer of its own, as large as the picture: the one that can fail for memory.
  QImage out = made(QImage(pixels.size(), QImage::Format_RGBA8888_Premultiplied), "postProcess.context");
  quint64 s = 0x9E3779B97F4A7C15ull;
  for (int y = 0; y < out.height(); ++y) {
    const uchar* in = pixels.constScanLine(y);
    uchar* line = out.scanLine(y);
    for (int x = 0; x < out.width(); ++x) {
      s = s * 0x5851F42D4C957F2Dull + 0x14057B7EF767814Full;
      const double n = static_cast<double>(s >> 33) / 2147483647.0 - 1.0;
      const uchar* q = in + x * 4;
      uchar* p = line + x * 4;
      RGB c{q[0] / 255.0, q[1] / 255.0, q[2] / 255.0};
      double grain = 0.006;
      if (mode == BackgroundMode::textureField) {
        const double k = 0.3 * (1 - a);
        for (int i = 0; i < 3; ++i) c[i] += k * (base[i] - c[i]);
        grain = 0.012 + 0.02 * a;
      } else {
        const double m = mode == BackgroundMode::colorField ? 0.35 + 0.65 * a : 0.5 + 0.5 * a;
        const double o = mode == BackgroundMode::colorField ? 0.4 * (1 - a) : 0.5 * (1 - a);
        const double L = luminance(c);
        for (int i = 0; i < 3; ++i) {
          c[i] = L + m * (c[i] - L);
          c[i] += o * (base[i] - c[i]);
        }
      }
      for (double& v : c) v += grain * n;
      if (mode == BackgroundMode::textureField && y % 4 == 0) {
        for (double& v : c) v -= 0.006;
      }
      const double L = luminance(c);
      if (L < 0.085) {
        if (L > 0.00001) {
          for (double& v : c) v *= 0.085 / L;
        } else {
          c = {0.085, 0.085, 0.085};
        }
      }
      for (int i = 0; i < 3; ++i) p[i] = static_cast<uchar>(std::floor(std::clamp(c[i] * 255, 0.0, 255.0)));
      p[3] = 255;
    }
  }
  return out;
}

}  // namespace

std::variant<QImage, QString> postProcess(const QImage& rendered, BackgroundMode mode, double intensity,
                                          const RGB& base) {
  try {
    return finalPass(rendered, mode, intensity, base);
  } catch (const StageFailure& failure) {
    return QStringLiteral("背景渲染失败：") + failure.stage;
  }
}

// The picture before the final pass, w × h pixels; a stage that cannot make its picture throws
// its StageFailure.
static QImage renderMode(const QImage& source, BackgroundMode mode, int w, int h, const RGB& base) {
  switch (mode) {
    case BackgroundMode::colorField: return colorField(source, w, h);
    case BackgroundMode::edgeExtension: return edgeExtension(source, w, h);
    case BackgroundMode::textureField: return textureField(source, w, h, base);
  }
  return {};
}

std::variant<QImage, QString> loadThumbnail(const QString& path, int maxPixel) {
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return QStringLiteral("无法打开照片：") + path;
  file.close();
  const QImage image = PortfolioImageLoader::decoded(path, std::nullopt, maxPixel);
  if (image.isNull() || image.width() == 0 || image.height() == 0) return QStringLiteral("照片解码后为空");
  return image;
}

std::variant<Palette, QString> paletteForPhotoAt(const QString& path) {
  const auto thumbnail = loadThumbnail(path, 192);
  if (const QString* error = std::get_if<QString>(&thumbnail)) return *error;
  return computePalette(std::get<QImage>(thumbnail));
}

std::optional<QString> encodeJPEG(const QImage& image, const QString& outPath) {
  const QString folder = QFileInfo(outPath).absolutePath();
  if (!QDir().mkpath(folder)) return QStringLiteral("无法创建文件夹：") + folder;
  QSaveFile file(outPath);
  if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("背景渲染失败：encode.destination");
  QImageWriter writer(&file, "jpeg");
  writer.setQuality(82);
  // Opaque on black, as the picture already is.
  if (!writer.write(image.convertToFormat(QImage::Format_RGB32)) || !file.commit())
    return QStringLiteral("背景渲染失败：encode.finalize");
  return std::nullopt;
}

std::variant<Asset, QString> render(const QString& photoPath, BackgroundMode mode, MMSize pageSizeMM, double bleedMM,
                                    int dpi, const QString& outPath, double intensity) {
  if (!(pageSizeMM.width > 0) || !(pageSizeMM.height > 0) || dpi <= 0)
    return QStringLiteral("尺寸参数无效：页面尺寸和 dpi 必须为正数");
  const int w = static_cast<int>(std::lround((pageSizeMM.width + 2 * bleedMM) / 25.4 * dpi));
  const int h = static_cast<int>(std::lround((pageSizeMM.height + 2 * bleedMM) / 25.4 * dpi));
  if (w < 64 || h < 64) return QStringLiteral("尺寸参数无效：输出尺寸过小：%1×%2").arg(w).arg(h);
  const auto small = loadThumbnail(photoPath, 192);
  if (const QString* error = std::get_if<QString>(&small)) return *error;
  const Palette palette = computePalette(std::get<QImage>(small));
  const auto loaded = loadThumbnail(photoPath, 1600);
  if (const QString* error = std::get_if<QString>(&loaded)) return *error;
  const QImage& source = std::get<QImage>(loaded);
  RGB base = palette.dominant;
  for (double& v : base) v = std::clamp(v, 0.0, 1.0);
  QImage finished;
  try {
    const QImage rendered = made(renderMode(source, mode, w, h, base), "CIContext.createCGImage");
    finished = finalPass(rendered, mode, intensity, base);
  } catch (const StageFailure& failure) {
    return QStringLiteral("背景渲染失败：") + failure.stage;
  }
  if (const auto error = encodeJPEG(finished, outPath)) return *error;
  return Asset{mode,    outPath,
               w,       h,
               palette, finished.scaled(48, std::max(1, 48 * h / w), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)};
}

namespace {

double lumaOf(const QString& hex) {
  const Rgba c = PortfolioColor::rgba(hex);
  return luminance({c.r, c.g, c.b});
}

// The mean luminance of the page under area (page millimetres) as printed: the background
// laid over the bleed box, darkened where the frame direction's shade runs.
double toneUnder(const MMRect& area, const PortfolioPage& page, const PortfolioBookSpec& spec, const QImage& tone) {
  const MMRect bleed = spec.trim.bleedRect();
  const double sx = tone.width() / bleed.width;
  const double sy = tone.height() / bleed.height;
  const int x0 = std::clamp(static_cast<int>(std::floor((area.x - bleed.x) * sx)), 0, tone.width() - 1);
  const int x1 = std::clamp(static_cast<int>(std::ceil((area.maxX() - bleed.x) * sx)), x0 + 1, tone.width());
  const int y0 = std::clamp(static_cast<int>(std::floor((area.y - bleed.y) * sy)), 0, tone.height() - 1);
  const int y1 = std::clamp(static_cast<int>(std::ceil((area.maxY() - bleed.y) * sy)), y0 + 1, tone.height());
  double sum = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const QColor c = tone.pixelColor(x, y);
      sum += luminance({c.redF(), c.greenF(), c.blueF()});
    }
  }
  double luma = sum / ((x1 - x0) * (y1 - y0));
  if (const auto band = PortfolioPagePainter::shadeBand(page, spec)) {
    const double middle = area.y + area.height / 2;
    const double alpha = 0.86 * std::clamp((middle - band->y) / band->height, 0.0, 1.0);
    luma = luma * (1 - alpha) + lumaOf(QStringLiteral("#121312")) * alpha;
  }
  return luma;
}

}  // namespace

void keepLegible(PortfolioPage& page, const PortfolioBookSpec& spec, const QImage& tone) {
  if (tone.isNull()) return;
  const QString light = PortfolioTheme::theme(LayoutDirection::cinematic).ink;
  const QString dark = PortfolioTheme::theme(LayoutDirection::whitespace).ink;
  const auto legible = [&](QString& hex, const MMRect& area) {
    const double under = toneUnder(area, page, spec, tone);
    if (std::abs(lumaOf(hex) - under) < 0.4) hex = under < 0.5 ? light : dark;
  };
  for (PageElement& e : page.elements) {
    if (e.kind == PageElement::Kind::text) {
      for (TextLine& line : e.lines) {
        const double height = line.sizePT / kMMToPt;
        legible(line.colorHex, {line.xMM, line.yMM, std::max(e.rect.maxX() - line.xMM, height), height});
      }
    } else if (e.kind == PageElement::Kind::rule) {
      const MMRect b = e.bounds();
      legible(e.colorHex, {b.x, b.y, std::max(b.width, 0.5), std::max(b.height, 0.5)});
    }
  }
}

std::optional<QString> prepareDerivedBackgrounds(std::vector<PortfolioPage>& pages, const PortfolioBookSpec& spec,
                                                 const QString& assetsDir, int dpi,
                                                 const PortfolioImageLoader::Renditions& renditions) {
  if (!QDir().mkpath(assetsDir)) return QStringLiteral("无法创建背景目录：") + assetsDir;
  for (PortfolioPage& page : pages) {
    if (page.background.kind != BackgroundSpec::Kind::photoDerived) continue;
    const QString out = QDir(assetsDir).filePath(QStringLiteral("bg_p%1.jpg").arg(page.index));
    const auto made =
        render(PortfolioImageLoader::pixelsOf(page.background.sourcePhoto, renditions), spec.backgroundMode,
               {spec.trim.widthMM, spec.trim.heightMM}, spec.trim.bleedMM, dpi, out, spec.backgroundIntensity);
    if (const Asset* asset = std::get_if<Asset>(&made)) {
      page.background = BackgroundSpec::photoDerived(asset->filePath, page.background.sourcePhoto);
      keepLegible(page, spec, asset->tone);
    } else {
      page.background = BackgroundSpec::solid(PortfolioTheme::theme(spec.direction).paper);
      page.defects << QStringLiteral("背景派生失败：") + std::get<QString>(made);
    }
  }
  return std::nullopt;
}

}  // namespace PortfolioBackgroundEngine
