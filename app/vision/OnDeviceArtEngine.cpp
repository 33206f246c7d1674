#include "OnDeviceArtEngine.h"

#include "GraphemeText.h"
#include "ImageFeaturePrint.h"
#include "SceneLabelDictionary.h"
#include "SceneObservationSource.h"
#include "TextRecognizer.h"
#include "core/ServiceHttp.h"
#include "photolibrary/PhotoLibraryImageProvider.h"
#include "media/PngChunks.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {

const QString kAssetScheme = QStringLiteral("phasset://");

}  // namespace

QImage OnDeviceArtEngine::loadHighResImage(const QString& path, int maxPixel) {
  if (maxPixel <= 0) return {};
  if (path.startsWith(kAssetScheme)) {
    const QString id = path.mid(kAssetScheme.size());
    if (id.isEmpty()) return {};
    const auto jpeg = PhotoLibraryImageProvider::system().jpegData(id, maxPixel);
    if (!jpeg) return {};
    QImage image = QImage::fromData(*jpeg);
    if (!image.isNull() && std::max(image.width(), image.height()) > maxPixel) {
      image = image.scaled(maxPixel, maxPixel, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
  }
  if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
  // libpng takes what a chunk claims before reading it: a damaged PNG is no picture.
  if (!orvane::PngChunks::fitTheFile(QFile::encodeName(path).toStdString())) return {};
  QImageReader reader(path);
  reader.setAutoTransform(true);
  QSize size = reader.size();
  // EXIF orientation swaps the sides of a portrait stored sideways; the longer side is
  // the same either way, so the scale is.
  if (size.isValid() && std::max(size.width(), size.height()) > maxPixel) {
    reader.setScaledSize(size.scaled(maxPixel, maxPixel, Qt::KeepAspectRatio));
  }
  QImage image = reader.read();
  if (image.isNull()) return {};
  if (std::max(image.width(), image.height()) > maxPixel) {
    image = image.scaled(maxPixel, maxPixel, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

QCoro::Task<QImage> OnDeviceArtEngine::loadPhoto(QString path, int maxPixel, QUrl serviceBase) {
  QFuture<QImage> decoding = QtConcurrent::run([path, maxPixel] { return loadHighResImage(path, maxPixel); });
  QImage image = co_await decoding;
  if (!image.isNull() || path.startsWith(kAssetScheme) || !QFileInfo(path).isFile()) co_return image;
  const QUrl url = ServiceHttp::endpoint(serviceBase, QStringLiteral("api/thumbnail"),
                                         {{QStringLiteral("path"), path}, {QStringLiteral("size"), QString::number(maxPixel)}});
  const HttpReply reply = co_await ServiceHttp::get(url, std::chrono::seconds(20));
  if (!reply.isOk()) co_return QImage();
  image = QImage::fromData(reply.body);
  if (!image.isNull() && std::max(image.width(), image.height()) > maxPixel) {
    image = image.scaled(maxPixel, maxPixel, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  co_return image;
}

QStringList OnDeviceArtEngine::sceneLabels(const std::vector<SceneObservation>& observations) {
  QStringList labels;
  for (const SceneObservation& o : observations) {
    // Compared in single precision, as the classifier's confidences are.
    if (!(float(o.confidence) >= float(kMinimumSceneConfidence))) continue;
    QString label = o.identifier;
    labels << label.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (labels.size() >= kMaximumSceneTags) break;
  }
  return labels;
}

QStringList OnDeviceArtEngine::keptTexts(const QStringList& lines) {
  QStringList texts;
  for (const QString& line : lines) {
    const QString text = line.trimmed();
    const int length = int(GraphemeText::length(text));
    if (length < kShortestText || length > kLongestText) continue;
    texts << text;
    if (texts.size() >= kMaximumTexts) break;
  }
  return texts;
}

OnDeviceArtEngine::LandmarkClues OnDeviceArtEngine::landmarkClues(const QStringList& recognisedLines,
                                                                  const std::vector<SceneObservation>& observations) {
  LandmarkClues clues;
  clues.texts = keptTexts(recognisedLines);
  clues.sceneTags = sceneLabels(observations);
  clues.zhTags = SceneLabelDictionary::translate(clues.sceneTags);
  return clues;
}

OnDeviceArtEngine::LandmarkClues OnDeviceArtEngine::extractLandmarkClues(
    const QImage& image, const std::vector<SceneObservation>& observations, const TextRecognizer& reader) {
  return landmarkClues(image.isNull() ? QStringList() : reader.readLines(image), observations);
}

QCoro::Task<OnDeviceArtEngine::LandmarkClues> OnDeviceArtEngine::extractLandmarkClues(
    QImage image, QString path, const SceneObservationSource& scenes, const TextRecognizer& reader) {
  const TextRecognizer* textReader = &reader;
  QFuture<QStringList> lines = QtConcurrent::run([image, textReader] {
    return image.isNull() ? QStringList() : textReader->readLines(image);
  });
  std::vector<SceneObservation> observations = co_await scenes.observe(path);
  const QStringList read = co_await lines;
  co_return landmarkClues(read, observations);
}

std::optional<float> OnDeviceArtEngine::visualFeatureDistance(const QImage& a, const QImage& b) {
  return ImageFeaturePrint::distance(a, b);
}

std::optional<float> OnDeviceArtEngine::visualFeatureDistance(const QString& pathA, const QString& pathB) {
  const QImage a = loadHighResImage(pathA, 512);
  const QImage b = loadHighResImage(pathB, 512);
  if (a.isNull() || b.isNull()) return std::nullopt;
  return visualFeatureDistance(a, b);
}
