#include "portfolio/PortfolioHandoffResolve.h"

#include "media/PngChunks.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <set>

namespace PortfolioHandoffResolve {

namespace {
std::optional<QString> present(const QString& s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); }
}  // namespace

std::vector<PortfolioWork> toWorks(const std::vector<PortfolioHandoffWork>& records) {
  std::vector<PortfolioWork> works;
  works.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const PortfolioHandoffWork& r = records[i];
    PortfolioWork w;
    w.id = r.filePath;
    w.path = r.filePath;
    w.order = static_cast<int>(i);
    w.isCover = i == 0;
    const qsizetype dot = r.fileName.lastIndexOf(u'.');
    w.title = dot > 0 ? r.fileName.left(dot) : r.fileName;
    w.captureISO = present(r.captureTime);
    w.camera = present(r.cameraModel);
    w.lens = present(r.lens);
    w.focalMM = r.focalMm;
    w.aperture = r.aperture;
    w.iso = r.iso;
    w.gpsLat = r.latitude;
    w.gpsLon = r.longitude;
    w.place = present(r.locationName);
    if (r.width >= 1 && r.height >= 1) {
      w.pixelWidth = r.width;
      w.pixelHeight = r.height;
    } else {
      QImageReader reader(r.filePath);
      reader.setAutoTransform(true);
      // A damaged PNG is not read for its size: libpng takes what a chunk claims.
      QSize size = orvane::PngChunks::fitTheFile(QFile::encodeName(r.filePath).toStdString()) ? reader.size() : QSize();
      if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
      const bool ok = size.width() >= 1 && size.height() >= 1;
      w.pixelWidth = ok ? size.width() : 1600;
      w.pixelHeight = ok ? size.height() : 1200;
    }
    works.push_back(std::move(w));
  }
  return works;
}

QString yearSpan(const std::vector<PortfolioWork>& works) {
  std::set<QString> years;
  for (const PortfolioWork& w : works) {
    if (w.captureISO) years.insert(w.captureISO->left(4));
  }
  if (years.empty()) return {};
  if (years.size() == 1) return *years.begin();
  return *years.begin() + QStringLiteral(" – ") + *years.rbegin();
}

}  // namespace PortfolioHandoffResolve
