#include "portfoliobook/PortfolioPagePainter.h"

#include "portfoliobook/PortfolioImageLoader.h"

namespace PortfolioPagePainter {

QString paperHex(const PortfolioPage& page, const PortfolioBookSpec& spec) {
  if (page.background.kind == BackgroundSpec::Kind::solid) return page.background.hex;
  switch (spec.direction) {
    case LayoutDirection::whitespace: return QStringLiteral("#F5F1E8");
    case LayoutDirection::cinematic: return QStringLiteral("#121312");
    case LayoutDirection::editorial: return QStringLiteral("#F1F1ED");
  }
  return QStringLiteral("#FFFFFF");
}

QString pageNumberHex(const PortfolioBookSpec& spec) {
  switch (spec.direction) {
    case LayoutDirection::whitespace: return QStringLiteral("#6B655C");
    case LayoutDirection::cinematic: return QStringLiteral("#9A968D");
    case LayoutDirection::editorial: return QStringLiteral("#5C5E5A");
  }
  return QStringLiteral("#000000");
}

QString pageNumberLabel(int number, const QString& style, int totalPages) {
  if (style == QLatin1String("frame") || style == QLatin1String("grid"))
    return QString::asprintf("%02d / %02d", number, totalPages);
  return QString::asprintf("%02d", number);
}

std::vector<std::pair<MMPoint, MMPoint>> cropMarks(const PortfolioBookSpec& spec) {
  const MMPoint t = spec.trim.trimOrigin();
  const double R = t.x + spec.trim.widthMM;
  const double B = t.y + spec.trim.heightMM;
  const MMSize m = spec.trim.mediaMM();
  return {{{t.x, 1}, {t.x, 5}},
          {{1, t.y}, {5, t.y}},
          {{R, 1}, {R, 5}},
          {{m.width - 5, t.y}, {m.width - 1, t.y}},
          {{t.x, m.height - 5}, {t.x, m.height - 1}},
          {{1, B}, {5, B}},
          {{R, m.height - 5}, {R, m.height - 1}},
          {{m.width - 5, B}, {m.width - 1, B}}};
}

std::optional<MMRect> shadeBand(const PortfolioPage& page, const PortfolioBookSpec& spec) {
  if (spec.direction != LayoutDirection::cinematic) return std::nullopt;
  if (page.kind != PageKind::plate && page.kind != PageKind::cover && page.kind != PageKind::divider)
    return std::nullopt;
  const double c = page.kind == PageKind::plate ? 52 : 62;
  const MMRect b = spec.trim.bleedRect();
  return MMRect{b.x, b.maxY() - c, b.width, c};
}

int printLongEdge(const PageElement& e, const PortfolioBookSpec& spec) {
  int w = 4000;
  int h = 6000;
  for (const PortfolioWork& work : spec.works) {
    if (work.path == e.sourcePath) {
      w = work.pixelWidth;
      h = work.pixelHeight;
      break;
    }
  }
  return PortfolioImageLoader::decodeCap(w, h, e.rect, spec.trim.dpi);
}

PrintAndPreview fromDecoded(const QImage& decoded, int whole, int print, bool withPreview) {
  if (decoded.isNull()) return {};
  const QImage rgb = decoded.convertToFormat(QImage::Format_RGB32);
  PrintAndPreview out;
  const QImage printed = PortfolioImageLoader::rescaled(rgb, whole, print);
  out.print = PortfolioImageLoader::checkedJpeg(printed, 0.86);
  if (out.print.isEmpty()) out.printFallback = printed;
  if (withPreview) out.preview = PortfolioImageLoader::jpegData(PortfolioImageLoader::rescaled(rgb, whole, kPreviewLongEdge), 0.82);
  return out;
}

PrintAndPreview printPhoto(const PageElement& e, const PortfolioBookSpec& spec,
                           const PortfolioImageLoader::Renditions& renditions) {
  const int print = printLongEdge(e, spec);
  int whole = 0;
  const QImage image =
      PortfolioImageLoader::decoded(PortfolioImageLoader::pixelsOf(e.sourcePath, renditions), e.crop, print, &whole);
  return fromDecoded(image, whole, print, false);
}

QByteArray printJpeg(const PageElement& e, const PortfolioBookSpec& spec,
                     const PortfolioImageLoader::Renditions& renditions) {
  return printPhoto(e, spec, renditions).print;
}

PrintAndPreview printAndPreviewJpegs(const PageElement& e, const PortfolioBookSpec& spec,
                                     const PortfolioImageLoader::Renditions& renditions) {
  // Decoding a 24-MP original is most of an export's time: it is done once, at whichever of the
  // two sizes is larger, and the other is scaled from it.
  const int print = printLongEdge(e, spec);
  int whole = 0;
  const QImage image = PortfolioImageLoader::decoded(PortfolioImageLoader::pixelsOf(e.sourcePath, renditions), e.crop,
                                                     std::max(print, kPreviewLongEdge), &whole);
  return fromDecoded(image, whole, print, true);
}

QImage printImage(const PageElement& e, const PortfolioBookSpec& spec,
                  const PortfolioImageLoader::Renditions& renditions) {
  const PrintAndPreview photo = printPhoto(e, spec, renditions);
  if (photo.print.isEmpty()) return photo.printFallback;
  const QImage again = PortfolioImageLoader::fromJpeg(photo.print);
  if (!again.isNull()) return again;
  // The bytes read back as a JPEG header but not as pixels: the decoded photo, once more.
  int whole = 0;
  const int print = printLongEdge(e, spec);
  const QImage image =
      PortfolioImageLoader::decoded(PortfolioImageLoader::pixelsOf(e.sourcePath, renditions), e.crop, print, &whole);
  return PortfolioImageLoader::rescaled(image.convertToFormat(QImage::Format_RGB32), whole, print);
}

void draw(const PortfolioPage& page, const PortfolioBookSpec& spec, int totalPages, PortfolioCanvas& canvas,
          const ImageSource& images) {
  const MMSize size = canvas.sizeMM();
  canvas.fill(paperHex(page, spec), {0, 0, size.width, size.height}, 1);
  if (page.background.kind == BackgroundSpec::Kind::photoDerived && !page.background.assetPath.isEmpty()) {
    const QImage bg = PortfolioImageLoader::decoded(page.background.assetPath, std::nullopt, 2864);
    if (!bg.isNull()) canvas.drawImage(bg, spec.trim.bleedRect());
  }
  if (const auto band = shadeBand(page, spec)) canvas.fillVerticalGradient(QStringLiteral("#121312"), *band, 0, 0.86);
  for (const PageElement& e : page.elements) {
    switch (e.kind) {
      case PageElement::Kind::image: {
        // A photo gone since the hand-off keeps its place as a quiet placeholder.
        const QImage image = images ? images(e) : printImage(e, spec);
        if (image.isNull()) canvas.fill(pageNumberHex(spec), e.rect, 0.18);
        else canvas.drawImage(image, e.rect);
        break;
      }
      case PageElement::Kind::text:
        for (const TextLine& line : e.lines) canvas.drawLine(line);
        break;
      case PageElement::Kind::rule: canvas.strokeLine(e.colorHex, e.from, e.to, e.widthPT); break;
      case PageElement::Kind::pageNumber:
        canvas.drawLine({pageNumberLabel(e.number, e.style, totalPages), e.rect.x, e.rect.y, 8, 400,
                         e.style == QLatin1String("folio") ? 0.96 : 1.12, pageNumberHex(spec), Align::right,
                         FontFamily::latin});
        break;
    }
  }
  for (const auto& [from, to] : cropMarks(spec)) canvas.strokeLine(QStringLiteral("#000000"), from, to, 0.25);
}

}  // namespace PortfolioPagePainter
