/*
 * Makes burst pictures on disk for tests, in two ways. Synthetic scenes are computed with libvips
 * from a size and a variant number, then saved as JPEG or passed to the Bayer DNG writer. Portrait
 * bursts start from a photo installed on the machine: a face is found, the picture is cropped
 * around it, landmarks are found again in the crop, and closed eyes are painted from them.
 * Failures come back as false or an empty list, so callers must check the result before using the
 * files.
 */
#include "BurstProFixtures.h"

#include "DngWriter.h"

#include "platform/DlibFaceLandmarkDetector.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <exiv2/exiv2.hpp>

#undef signals
#include <vips/vips8>

namespace burstfixtures {

using vips::VImage;

// The lower 40% is vertical stripes three pixels wide, the rest a gradient sky. Each variant step
// slides the stripes two pixels and the tint cycles through 0, 12, 24, 36 and 48, so variants 15
// apart give the same picture. Band values stay within 0 to 255, so the final cast clips nothing.
VImage scene(int width, int height, int variant) {
  const VImage xy = VImage::xyz(width, height);
  const VImage x = xy[0], y = xy[1];
  const double tint = 12.0 * (variant % 5);
  // (The static bandjoin: called on an image, it would leave that image out.)
  const VImage sky = VImage::bandjoin(
      {y * (120.0 / height) + 60 + tint, y * (90.0 / height) + 110, VImage::black(width, height) + 200 - tint});
  const VImage stripes = ((x + 2 * variant) / 3).cast(VIPS_FORMAT_INT) % 2 * 120 + 40;
  const VImage ground = VImage::bandjoin({stripes, stripes * 0.8 + 30, stripes * 0.4 + tint});
  return (y > height * 0.6).ifthenelse(ground, sky).cast(VIPS_FORMAT_UCHAR);
}

std::vector<uint8_t> rgbOf(const VImage& image) {
  size_t size = 0;
  // libvips hands over a buffer the caller owns; it is copied into the vector and then released
  // with g_free.
  void* data = image.write_to_memory(&size);
  std::vector<uint8_t> out(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  g_free(data);
  return out;
}

bool writeSceneJpeg(const QString& path, int width, int height, int orientation, int variant) {
  try {
    VImage stored = scene(width, height, variant);
    // Orientation 6: stored a quarter turn anticlockwise, shown turned clockwise.
    if (orientation == 6) stored = stored.rot(VIPS_ANGLE_D270);
    // Images can share underlying data, so metadata is set on a private copy.
    stored = stored.copy();
    stored.set("orientation", orientation);
    stored.jpegsave(QFile::encodeName(path).constData(), VImage::option()->set("Q", 90));
    return true;
  } catch (const vips::VError&) {
    return false;
  }
}

bool writeSceneDng(const QString& path, int width, int height, int variant) {
  const std::vector<uint8_t> rgb = rgbOf(scene(width, height, variant));
  return fixtures::writeBayerDng(QFile::encodeName(path).toStdString(), rgb.data(), width, height, 1);
}

// Keeps the leading part of the file, rounded down: 1001 bytes at 0.5 leave 500. If the source
// cannot be opened, the target is not created.
bool writeTruncatedCopy(const QString& from, const QString& to, double fraction) {
  QFile in(from);
  QFile out(to);
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return false;
  const QByteArray bytes = in.readAll();
  return out.write(bytes.left(qsizetype(bytes.size() * fraction))) >= 0;
}

QString portraitSource() {
  // scikit-image's astronaut has the larger face; opencv-doc's footballer will do without it.
  const QString astronaut = QStringLiteral("/usr/lib/python3/dist-packages/skimage/data/astronaut.png");
  return QFile::exists(astronaut) ? astronaut : QStringLiteral("/usr/share/doc/opencv-doc/examples/data/messi5.jpg");
}

namespace {

// An eye's outline in the picture's pixels.
QPolygonF eyeOutline(const FaceLandmarkObservation& face, const QList<QPointF>& points, QSize size) {
  QPolygonF out;
  const QRectF& box = face.boundingBox;
  for (const QPointF& p : points) {
    // Points are fractions of the face box, and the box is fractions of the picture with y counted
    // upwards, hence the flip. With box y 0.5, box height 0.3 and point y 0.6, the result is 0.32
    // of the height from the top.
    out << QPointF((box.x() + p.x() * box.width()) * size.width(), (1 - (box.y() + p.y() * box.height())) * size.height());
  }
  return out;
}

// The lid skin from above the eye laid over it with soft edges, and a lash line curving along
// its lower half, as a blink looks.
void paintShut(QImage& image, const QPolygonF& eye) {
  const QRectF r = eye.boundingRect();
  const QRect cover = r.adjusted(-r.width() * 0.25, -r.height() * 0.9, r.width() * 0.25, r.height() * 0.9).toAlignedRect();
  // For an eye 40 by 10 the cover is about 60 by 28, and the skin comes from 21 pixels higher. The
  // format needs alpha for the fade below.
  QImage lid = image.copy(cover.translated(0, -cover.height() * 3 / 4)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  {
    // Opaque in the middle, fading out at the edges.
    QPainter mask(&lid);
    mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    mask.translate(lid.width() / 2.0, lid.height() / 2.0);
    // Squashes the round gradient into an ellipse that fits the patch.
    mask.scale(1, double(lid.height()) / lid.width());
    QRadialGradient fade(QPointF(0, 0), lid.width() / 2.0);
    fade.setColorAt(0, Qt::black);
    fade.setColorAt(0.65, Qt::black);
    fade.setColorAt(1, Qt::transparent);
    mask.fillRect(QRectF(-lid.width() / 2.0, -lid.width() / 2.0, lid.width(), lid.width()), fade);
  }
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.drawImage(cover.topLeft(), lid);
  // Read after the lid is drawn, so the lash is a darkened skin tone and not the colour of the
  // open eye.
  const QColor lash = image.pixelColor(r.center().toPoint()).darker(350);
  QPainterPath line;
  line.moveTo(r.left(), r.center().y());
  line.quadTo(r.center().x(), r.bottom() + r.height() * 0.3, r.right(), r.center().y());
  p.setPen(QPen(lash, std::max(2.0, r.width() * 0.06), Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(line);
}

bool saveWithExif(const QImage& image, const QString& path, int index) {
  if (!image.save(path, "JPEG", 92)) return false;
  try {
    auto file = Exiv2::ImageFactory::open(path.toStdString());
    file->readMetadata();
    Exiv2::ExifData& exif = file->exifData();
    exif["Exif.Image.Make"] = "Canon";
    exif["Exif.Image.Model"] = "Canon EOS R5";
    // Five frames a second: index 7 gives second 01 and subsecond 4. Indexes from 300 on would
    // pass second 59.
    exif["Exif.Photo.DateTimeOriginal"] = QStringLiteral("2024:06:01 10:00:%1").arg(index / 5, 2, 10, QLatin1Char('0')).toStdString();
    exif["Exif.Photo.SubSecTimeOriginal"] = std::to_string((index % 5) * 2);
    file->writeMetadata();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// The closedEyes indexes count from zero while file names count from one, so index 0 is
// IMG_0001.jpg. If a frame fails to save, the list is empty but earlier frames remain on disk.
QStringList writePortraitBurst(const QString& folder, int count, const QSet<int>& closedEyes, int width) {
  QImage source(portraitSource());
  if (source.isNull()) return {};
  source = source.convertToFormat(QImage::Format_RGB32);
  // Framed closer around the face, as a portrait burst is, so the eyes are large enough to judge.
  const auto first = DlibFaceLandmarkDetector::shared().detect(source.scaledToWidth(source.width() * 3, Qt::SmoothTransformation));
  const auto* located = std::get_if<FaceDetectionReport>(&first);
  if (!located || located->faces.isEmpty()) return {};
  const QRectF box = located->faces.front().boundingBox;
  const QPointF centre((box.x() + box.width() / 2) * source.width(), (1 - box.y() - box.height() / 2) * source.height());
  const double cropWidth = std::min<double>(source.width(), box.width() * source.width() * 3.2);
  const double cropHeight = std::min<double>(source.height(), cropWidth / 1.6);
  // Width is derived from the height again, so the 1.6 ratio holds even when the source height was
  // the limit. The face centre sits 45% down, unless the clamps below shift the crop to stay
  // inside the picture.
  QRectF crop(centre.x() - cropHeight * 0.8, centre.y() - cropHeight * 0.45, cropHeight * 1.6, cropHeight);
  crop.moveLeft(std::clamp(crop.left(), 0.0, source.width() - crop.width()));
  crop.moveTop(std::clamp(crop.top(), 0.0, source.height() - crop.height()));
  QImage portrait = source.copy(crop.toAlignedRect())
                        .scaled(width, int(width / 1.6), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // Detected again because the eyes are painted in the crop's coordinates, not the source's.
  const auto found = DlibFaceLandmarkDetector::shared().detect(portrait);
  const auto* report = std::get_if<FaceDetectionReport>(&found);
  if (!report || report->faces.isEmpty()) return {};
  QImage shut = portrait;
  for (const auto& face : report->faces) {
    paintShut(shut, eyeOutline(face, face.leftEye, shut.size()));
    paintShut(shut, eyeOutline(face, face.rightEye, shut.size()));
  }
  QDir().mkpath(folder);
  QStringList paths;
  for (int i = 0; i < count; ++i) {
    QImage frame = closedEyes.contains(i) ? shut : portrait;
    // Each frame a shade brighter, as the light changes through a burst.
    if (i > 0) {
      QPainter p(&frame);
      p.fillRect(frame.rect(), QColor(255, 255, 255, 3 * i));
    }
    const QString path = QDir(folder).filePath(QStringLiteral("IMG_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0')));
    if (!saveWithExif(frame, path, i)) return {};
    paths << path;
  }
  return paths;
}

}  // namespace burstfixtures
