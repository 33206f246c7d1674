#include "AssetImages.h"

#include "CloudPlan.h"

#include "LibraryState.h"

#include "media/ThumbnailRenderer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace photolib {

namespace {

// Full-size requests render the original up to this edge, without keeping the result.
constexpr int kLargestRendering = 8192;

// The scale that fits a picture inside the target, or makes it cover the target.
double scaleTo(QSize target, double width, double height, ImageRequestOptions::ContentMode mode) {
  const double scaleX = target.width() / width;
  const double scaleY = target.height() / height;
  return mode == ImageRequestOptions::ContentMode::AspectFill ? std::max(scaleX, scaleY) : std::min(scaleX, scaleY);
}

QImage decode(const QByteArray& jpeg) {
  QImage image;
  image.loadFromData(jpeg, "JPEG");
  return image;
}

}  // namespace

struct AssetImages::Primary {
  Asset asset;
  QString uuid;
  QString file;
  QString originalFilename;
  QString uniformType;
};

int AssetImages::keptEdgeFor(int edge) {
  for (const int kept : kEdges) {
    if (kept >= edge) return kept;
  }
  return std::end(kEdges)[-1];
}

std::optional<AssetImages::Primary> AssetImages::primaryOf(const QString& localIdentifier) const {
  std::lock_guard guard(state_.readMutex);
  LibraryDatabase& db = *state_.reader;
  const auto row = state_.findAsset(db, localIdentifier, state_.visibility());
  if (!row) return std::nullopt;
  // The photo (a live photo's still) of an image, the video of a video.
  SqlQuery select = db.query(
      "SELECT rel_path, original_filename, uti FROM resource WHERE asset_seq = ? AND type IN (1, 2, 5, 6) "
      "ORDER BY ordinal LIMIT 1");
  select.bind(1, row->seq);
  if (!select.next()) return std::nullopt;
  return Primary{row->asset, LibraryState::uuidOf(row->asset.localIdentifier),
                 state_.root + QLatin1Char('/') + select.text(0), select.text(1), select.text(2)};
}

QImage AssetImages::rendering(const Primary& primary, int edge, std::optional<PlatformError>& error) const {
  const bool keep = edge <= std::end(kEdges)[-1];
  const QString kept = QStringLiteral("%1/%2/%3_%4.jpg")
                           .arg(state_.derivatives(), LibraryState::bucketOf(primary.uuid), primary.uuid)
                           .arg(edge);
  if (keep) {
    QFile file(kept);
    if (file.open(QIODevice::ReadOnly)) {
      QImage image = decode(file.readAll());
      if (!image.isNull()) return image;
    }
  }
  const auto rendered = orvane::ThumbnailRenderer::render(primary.file.toStdString(), edge);
  if (rendered.outcome != orvane::ThumbnailRenderer::Outcome::Rendered) {
    error = rendered.outcome == orvane::ThumbnailRenderer::Outcome::Missing
                ? PlatformError::photos(PlatformError::MissingResource)
                : PlatformError::photos(PlatformError::InvalidResource, QString::fromStdString(rendered.detail));
    return {};
  }
  const QByteArray jpeg = QByteArray::fromStdString(rendered.jpeg);
  if (keep && QDir().mkpath(QFileInfo(kept).absolutePath())) {
    // Another request may write the same rendering meanwhile; each replaces the file whole.
    QSaveFile file(kept);
    if (file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size()) file.commit();
  }
  return decode(jpeg);
}

ImageResult AssetImages::request(const QString& localIdentifier, QSize targetSize, const ImageRequestOptions& options,
                                 std::stop_token stop) const {
  ImageResult result;
  if (stop.stop_requested()) {
    result.cancelled = true;
    return result;
  }
  const auto primary = primaryOf(localIdentifier);
  if (!primary) {
    result.error = PlatformError::photos(PlatformError::IdentifierNotFound);
    return result;
  }
  const int width = primary->asset.pixelWidth;
  const int height = primary->asset.pixelHeight;
  int cloudEdgeLimit = 0;
  if (const std::optional<CloudPlan> cloud = CloudPlan::current(); cloud && cloud->holdsOnlyInCloud(primary->originalFilename)) {
    result.isInCloud = true;
    if (!options.networkAccessAllowed) {
      // Only a small preview is on this machine.
      if (options.deliveryMode == ImageRequestOptions::DeliveryMode::HighQualityFormat) return result;
      result.isDegraded = true;
      cloudEdgeLimit = CloudPlan::kPreviewEdge;
    } else if (!cloud->network) {
      return result;
    } else {
      for (int step = 1; step <= 10; ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(cloud->downloadMs / 10));
        if (stop.stop_requested()) {
          result.cancelled = true;
          return result;
        }
        if (options.progress) options.progress(step / 10.0);
      }
    }
  }
  const bool fullSize = targetSize.width() <= 0 || targetSize.height() <= 0;
  // The edge the delivered picture needs: fitted inside the target, or covering it.
  double needed = std::max(targetSize.width(), targetSize.height());
  if (fullSize) {
    needed = std::max(width, height) > 0 ? std::max(width, height) : kLargestRendering;
  } else if (width > 0 && height > 0) {
    needed = std::max(width, height) * scaleTo(targetSize, width, height, options.contentMode);
  }
  const int edge = fullSize ? std::min<int>(std::lround(needed), kLargestRendering)
                            : keptEdgeFor(static_cast<int>(std::ceil(needed)));
  QImage image = rendering(*primary, std::max(cloudEdgeLimit > 0 ? std::min(edge, cloudEdgeLimit) : edge, 1), result.error);
  if (stop.stop_requested()) {
    result.cancelled = true;
    result.error.reset();
    return result;
  }
  if (image.isNull()) {
    if (!result.error) result.error = PlatformError::photos(PlatformError::InvalidResource);
    return result;
  }
  if (!fullSize && options.resizeMode == ImageRequestOptions::ResizeMode::Exact) {
    const double scale = scaleTo(targetSize, image.width(), image.height(), options.contentMode);
    if (scale < 1) {
      const QSize size(std::max(1L, std::lround(image.width() * scale)), std::max(1L, std::lround(image.height() * scale)));
      image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
  }
  result.image = image;
  return result;
}

Result<ImageData> AssetImages::data(const QString& localIdentifier) const {
  const auto primary = primaryOf(localIdentifier);
  if (!primary) return PlatformError::photos(PlatformError::IdentifierNotFound);
  if (primary->asset.mediaType != MediaType::Image) {
    return PlatformError::photos(PlatformError::RequestNotSupportedForAsset);
  }
  QFile file(primary->file);
  if (!file.open(QIODevice::ReadOnly)) return PlatformError::photos(PlatformError::MissingResource);
  return ImageData{file.readAll(), primary->uniformType, primary->originalFilename};
}

}  // namespace photolib
