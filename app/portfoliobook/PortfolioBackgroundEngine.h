#pragma once

#include "portfoliobook/BookEnums.h"
#include "portfoliobook/PortfolioBookSpec.h"
#include "portfoliobook/PortfolioImageLoader.h"
#include "portfoliobook/PortfolioPage.h"

#include <QImage>
#include <QString>

#include <array>
#include <optional>
#include <variant>
#include <vector>

// Backgrounds derived from a photo: a soft field of its regional colours, its edges mirrored
// outward over a wash, or a blurred texture tinted with its dominant colour; then one pixel pass
// (saturation toward the dominant colour, a fixed grain, a luminance floor) and a JPEG.
namespace PortfolioBackgroundEngine {

using RGB = std::array<double, 3>;

struct Palette {
  RGB dominant{0.2, 0.2, 0.2};
  RGB secondary{0.2, 0.2, 0.2};
  RGB deep{0.2, 0.2, 0.2};
  RGB accent{0.2, 0.2, 0.2};
  double averageLuma = 0.2;
};

struct Asset {
  BackgroundMode mode = BackgroundMode::colorField;
  QString filePath;
  int widthPx = 0;
  int heightPx = 0;
  Palette palette;
  QImage tone;  // the finished picture, a few dozen pixels wide: what lies under the page's text
};

double luminance(const RGB& c);
// The 24 regions (6 columns, 4 rows, row by row) of a picture, each its per-channel median.
std::vector<RGB> regionColors(const QImage& image);
Palette computePalette(const QImage& image);
// The final pass on a rendered picture; the grain restarts for every picture. When it cannot
// read the picture's pixels or make its output buffer, "背景渲染失败：" + "postProcess.readRGBA"
// or "postProcess.context".
std::variant<QImage, QString> postProcess(const QImage& rendered, BackgroundMode mode, double intensity, const RGB& base);

// The photo upright with a long edge of at most maxPixel, or why not: "无法打开照片：" + path
// when it is not there or cannot be opened, "照片解码后为空" when nothing decodes from it.
std::variant<QImage, QString> loadThumbnail(const QString& path, int maxPixel);
// The palette of a photo's 192-pixel thumbnail, or why not (as loadThumbnail).
std::variant<Palette, QString> paletteForPhotoAt(const QString& path);
// Writes the picture as a JPEG (quality 0.82) in place of any file at outPath; nothing, or why
// not: the folder that cannot be made, "背景渲染失败：encode.destination" or "…：encode.finalize".
std::optional<QString> encodeJPEG(const QImage& image, const QString& outPath);

// The asset, or the user's description of why not ("无法打开照片：…", "尺寸参数无效：…", or
// "背景渲染失败：" + the stage that failed).
std::variant<Asset, QString> render(const QString& photoPath, BackgroundMode mode, MMSize pageSizeMM, double bleedMM,
                                    int dpi, const QString& outPath, double intensity);

// Text lines and rules of a page whose colour would melt into its background (tone, laid over
// the bleed box, under the frame direction's shade) take the book's light or dark ink instead.
void keepLegible(PortfolioPage& page, const PortfolioBookSpec& spec, const QImage& tone);

// For every page with a photo-derived background: bg_p<index>.jpg in assetsDir and its path in
// the page, its text kept legible over it; or the direction's paper and the defect
// "背景派生失败：…". A photo with a rendition is derived from it. Fails only when assetsDir cannot
// be made.
std::optional<QString> prepareDerivedBackgrounds(std::vector<PortfolioPage>& pages, const PortfolioBookSpec& spec,
                                                 const QString& assetsDir, int dpi,
                                                 const PortfolioImageLoader::Renditions& renditions = {});

}  // namespace PortfolioBackgroundEngine
