#include "PhotoExifSummary.h"

#include "media/ExivImages.h"
#include "media/MediaProbe.h"

#include <QByteArray>
#include <QColorSpace>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <exiv2/exiv2.hpp>
#include <libraw/libraw.h>

#include <qcoro/qcorofuture.h>

#include <cmath>

namespace {

bool isNumeric(Exiv2::TypeId type) {
  switch (type) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::unsignedRational:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
    case Exiv2::signedRational:
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble:
      return true;
    default:
      return false;
  }
}

template <class Data, class Key>
typename Data::const_iterator find(const Data& data, const char* key) {
  try {
    return data.findKey(Key(key));
  } catch (const Exiv2::AnyError&) {
    return data.end();
  }
}

std::optional<double> number(const Exiv2::ExifData& exif, const char* key) {
  const auto it = find<Exiv2::ExifData, Exiv2::ExifKey>(exif, key);
  if (it == exif.end() || it->count() == 0 || !isNumeric(it->typeId())) return std::nullopt;
  const double value = it->toFloat(0);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::vector<double>> numbers(const Exiv2::ExifData& exif, const char* key) {
  const auto it = find<Exiv2::ExifData, Exiv2::ExifKey>(exif, key);
  if (it == exif.end() || !isNumeric(it->typeId())) return std::nullopt;
  std::vector<double> values;
  for (long i = 0; i < it->count(); ++i) values.push_back(it->toFloat(i));
  return values;
}

std::optional<QString> exifText(const Exiv2::ExifData& exif, const char* key) {
  const auto it = find<Exiv2::ExifData, Exiv2::ExifKey>(exif, key);
  if (it == exif.end() || it->typeId() != Exiv2::asciiString) return std::nullopt;
  return QString::fromStdString(it->toString());
}

std::optional<QString> xmpText(const Exiv2::XmpData& xmp, const char* key) {
  const auto it = find<Exiv2::XmpData, Exiv2::XmpKey>(xmp, key);
  if (it == xmp.end() || it->typeId() != Exiv2::xmpText) return std::nullopt;
  return QString::fromStdString(it->toString());
}

std::optional<QString> trimmedText(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  // ASCII fields may carry their terminating zeros.
  QString trimmed = text->trimmed();
  while (trimmed.endsWith(QChar(0))) trimmed.chop(1);
  trimmed = trimmed.trimmed();
  return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

bool hasFraction(double value) { return value != std::floor(value); }

QString wholeText(double value) { return QString::number(static_cast<qint64>(std::llround(value))); }

void readExiv2(const QString& path, PhotoExifSummary::Readings& readings) {
  try {
    const std::string file = QFile::encodeName(path).toStdString();
    auto image = orvane::ExivImages::open(Exiv2::BasicIo::AutoPtr(new Exiv2::FileIo(file)));
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    readings.lensModel = exifText(exif, "Exif.Photo.LensModel");
    readings.auxLensModel = xmpText(image->xmpData(), "Xmp.aux.Lens");
    readings.focalLengthIn35mm = number(exif, "Exif.Photo.FocalLengthIn35mmFilm");
    readings.focalLength = number(exif, "Exif.Photo.FocalLength");
    readings.fNumber = number(exif, "Exif.Photo.FNumber");
    readings.exposureTime = number(exif, "Exif.Photo.ExposureTime");
    readings.isoRatings = numbers(exif, "Exif.Photo.ISOSpeedRatings");
    readings.exposureBias = number(exif, "Exif.Photo.ExposureBiasValue");
    if (image->iccProfileDefined()) {
      const Exiv2::DataBuf* icc = image->iccProfile();
      const QColorSpace space = QColorSpace::fromIccProfile(
          QByteArray(reinterpret_cast<const char*>(icc->pData_), static_cast<qsizetype>(icc->size_)));
      if (space.isValid() && !space.description().isEmpty()) readings.profileName = space.description();
    }
  } catch (...) {
    // A damaged or foreign file: whatever was read stays.
  }
}

// RAW formats exiv2 cannot read, or reads without the shot's settings.
void readLibRaw(const QString& path, PhotoExifSummary::Readings& readings) {
  auto raw = std::make_unique<LibRaw>();
  if (raw->open_file(QFile::encodeName(path).constData()) != LIBRAW_SUCCESS) return;
  const auto& data = raw->imgdata;
  if (!readings.lensModel && !readings.auxLensModel && data.lens.Lens[0] != 0) {
    readings.lensModel = QString::fromLatin1(data.lens.Lens, qstrnlen(data.lens.Lens, sizeof data.lens.Lens));
  }
  const auto positive = [](double v) { return v > 0 && std::isfinite(v) ? std::optional(v) : std::nullopt; };
  if (!readings.focalLengthIn35mm) readings.focalLengthIn35mm = positive(data.lens.FocalLengthIn35mmFormat);
  if (!readings.focalLength) readings.focalLength = positive(data.other.focal_len);
  if (!readings.fNumber) readings.fNumber = positive(data.other.aperture);
  if (!readings.exposureTime) readings.exposureTime = positive(data.other.shutter);
  if (!readings.isoRatings || readings.isoRatings->empty()) {
    if (const auto iso = positive(data.other.iso_speed)) readings.isoRatings = std::vector<double>{*iso};
  }
}

}  // namespace

std::optional<QString> PhotoExifSummary::focalText(std::optional<double> in35mm, std::optional<double> optical) {
  if (in35mm && *in35mm > 0) return wholeText(*in35mm) + QStringLiteral("mm");
  if (optical && *optical > 0) {
    return hasFraction(*optical) ? QString::asprintf("%.1fmm", *optical) : wholeText(*optical) + QStringLiteral("mm");
  }
  return std::nullopt;
}

std::optional<QString> PhotoExifSummary::apertureText(std::optional<double> fNumber) {
  if (!fNumber || *fNumber <= 0) return std::nullopt;
  return hasFraction(*fNumber) ? QString::asprintf("f/%.1f", *fNumber) : QStringLiteral("f/") + wholeText(*fNumber);
}

std::optional<QString> PhotoExifSummary::shutterText(std::optional<double> seconds) {
  if (!seconds || !(*seconds > 0)) return std::nullopt;
  const double t = *seconds;
  if (t >= 1) {
    // Only the part above the whole second decides: 1.97 s reads 2.0s.
    return t - std::floor(t) < 0.05 ? wholeText(t) + QStringLiteral("s") : QString::asprintf("%.1fs", t);
  }
  const qint64 n = std::max<qint64>(1, std::llround(1.0 / t));
  return QStringLiteral("1/%1s").arg(n);
}

std::optional<QString> PhotoExifSummary::isoText(const std::optional<std::vector<double>>& ratings) {
  if (!ratings || ratings->empty()) return std::nullopt;
  return QStringLiteral("ISO %1").arg(static_cast<qint64>(ratings->front()));
}

std::optional<QString> PhotoExifSummary::biasText(std::optional<double> bias) {
  if (!bias || std::abs(*bias) < 0.05) return std::nullopt;
  return QString::asprintf("%+.1f EV", *bias);
}

PhotoExifSummary PhotoExifSummary::fromReadings(const Readings& r) {
  PhotoExifSummary summary;
  summary.lensModel = trimmedText(r.lensModel);
  if (!summary.lensModel) summary.lensModel = trimmedText(r.auxLensModel);
  summary.focalLength = focalText(r.focalLengthIn35mm, r.focalLength);
  summary.aperture = apertureText(r.fNumber);
  summary.shutter = shutterText(r.exposureTime);
  summary.iso = isoText(r.isoRatings);
  summary.exposureBias = biasText(r.exposureBias);
  if (r.profileName && !r.profileName->isEmpty()) summary.colorProfile = r.profileName;
  return summary;
}

PhotoExifSummary PhotoExifSummary::read(const QString& filePath) {
  if (filePath.isEmpty() || !QFileInfo(filePath).isFile()) return {};
  // Quiet logs, HEIC and CR3 on, the XMP parser made safe for threads.
  orvane::MediaProbe::initializeLibraries();
  Readings readings;
  readExiv2(filePath, readings);
  if (!fromReadings(readings).hasOpticalSpecs()) readLibRaw(filePath, readings);
  return fromReadings(readings);
}

QCoro::Task<PhotoExifSummary> PhotoExifSummary::load(QString filePath) {
  // Named: GCC 12 mishandles temporaries in co_await expressions.
  QFuture<PhotoExifSummary> reading = QtConcurrent::run([path = std::move(filePath)] { return read(path); });
  PhotoExifSummary summary = co_await reading;
  co_return summary;
}
