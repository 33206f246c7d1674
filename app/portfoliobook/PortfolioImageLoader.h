#pragma once

#include "portfoliobook/BookUnits.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>

#include <optional>

// Photos decoded at the size the print or the preview needs, never larger.
namespace PortfolioImageLoader {

// Stand-ins for originals the program does not decode itself (RAW, HEIF): the original's path
// to a JPEG the core service developed from it. Pages and the book file keep the original's
// path; only the pixels come from the stand-in.
using Renditions = QHash<QString, QString>;
// The file whose pixels show the photo at path.
QString pixelsOf(const QString& path, const Renditions& renditions);
// A photo that is there but that no reader of the program knows (a RAW, a HEIF): its pixels
// come from the core service.
bool needsService(const QString& path);

// The photo upright, its long edge at most targetLongEdgePx (for the whole photo, before the
// crop is cut out); a null image when the file cannot be read.
// wholeLongEdge, when given, receives the long edge the whole photo was decoded at.
QImage decoded(const QString& path, const std::optional<MMRect>& crop, int targetLongEdgePx,
               int* wholeLongEdge = nullptr);
// An image cut from a photo decoded with a long edge of fromLongEdge, as if the photo had been
// decoded at toLongEdge instead; unchanged when that is not smaller.
QImage rescaled(const QImage& image, int fromLongEdge, int toLongEdge);
// The long edge to decode a sourceW × sourceH photo at so that it fills target at dpi.
int decodeCap(int sourceW, int sourceH, const MMRect& target, int dpi, int hardCap = 6000);
int targetLongEdge(double lengthMM, int dpi, int cap = 4200);
// Empty when the encoder fails.
QByteArray jpegData(const QImage& image, double quality);
// jpegData, kept only when what the encoder wrote reads back as a JPEG of the image's size (its
// header, not its pixels: the PDF embeds the bytes as they are).
QByteArray checkedJpeg(const QImage& image, double quality);
QImage fromJpeg(const QByteArray& data);

}  // namespace PortfolioImageLoader
