#pragma once

#include "portfoliobook/PortfolioBookSpec.h"
#include "portfoliobook/PortfolioCanvas.h"
#include "portfoliobook/PortfolioImageLoader.h"

#include <QByteArray>

#include <functional>

// Paints one laid-out page: paper, a photo background, the frame direction's shade, the
// elements in order, the crop marks.
namespace PortfolioPagePainter {

// The decoded photo of an image element of the page being drawn.
using ImageSource = std::function<QImage(const PageElement& image)>;
// totalPages is the "NN / total" of frame and grid page numbers: the pages the book really has.
// Photos come from `images` when given (decoded ahead, in parallel), else from printImage.
void draw(const PortfolioPage& page, const PortfolioBookSpec& spec, int totalPages, PortfolioCanvas& canvas,
          const ImageSource& images = {});
QString paperHex(const PortfolioPage& page, const PortfolioBookSpec& spec);
QString pageNumberHex(const PortfolioBookSpec& spec);
// "07 / 24" for frame and grid, "07" for folio.
QString pageNumberLabel(int number, const QString& style, int totalPages);
// The eight marks in the slug, 1 to 5 mm off the media edge, in line with the trim edges.
std::vector<std::pair<MMPoint, MMPoint>> cropMarks(const PortfolioBookSpec& spec);
// The band of the frame direction's shade on cover, divider and plate pages, if the page has one.
std::optional<MMRect> shadeBand(const PortfolioPage& page, const PortfolioBookSpec& spec);
// The photo of an image element, decoded for print at the book's dpi and round-tripped
// through JPEG (the decoded photo itself when the round trip fails); null when the file is
// missing or cannot be read. A photo with a rendition is decoded from it.
QImage printImage(const PageElement& image, const PortfolioBookSpec& spec,
                  const PortfolioImageLoader::Renditions& renditions = {});
// The same photo as the JPEG (quality 0.86, three channels) that the PDF embeds; empty when the
// file is missing or cannot be read.
QByteArray printJpeg(const PageElement& image, const PortfolioBookSpec& spec,
                     const PortfolioImageLoader::Renditions& renditions = {});
// printJpeg and the preview's JPEG of the same photo (1200 px on the long edge before the crop,
// quality 0.82) from one decode of the original; all empty when it cannot be read. When the
// print JPEG cannot be made (the encoder fails, or its bytes do not read back), the decoded
// photo itself is what the page draws.
struct PrintAndPreview {
  QByteArray print;
  QByteArray preview;
  QImage printFallback;
};
PrintAndPreview printAndPreviewJpegs(const PageElement& image, const PortfolioBookSpec& spec,
                                     const PortfolioImageLoader::Renditions& renditions = {});
// The print photo alone: its JPEG, or the decoded photo when the JPEG cannot be made.
PrintAndPreview printPhoto(const PageElement& image, const PortfolioBookSpec& spec,
                           const PortfolioImageLoader::Renditions& renditions = {});
// From a photo decoded with a long edge of `whole`: the print JPEG at `print` (or the fallback)
// and, when asked, the preview's JPEG.
PrintAndPreview fromDecoded(const QImage& decoded, int whole, int print, bool withPreview);
// The long edge printJpeg decodes the whole photo at.
int printLongEdge(const PageElement& image, const PortfolioBookSpec& spec);
// The preview's long edge for the whole photo.
inline constexpr int kPreviewLongEdge = 1200;

}  // namespace PortfolioPagePainter
