#pragma once

#include <QString>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

// The camera settings the photo preview shows beside the picture, each a ready display text,
// read from the file's metadata only (exiv2; libraw for RAW files exiv2 cannot read). A field
// the file has no usable value for is absent; no read ever fails, it only comes back empty.
struct PhotoExifSummary {
  std::optional<QString> lensModel;
  std::optional<QString> focalLength;
  std::optional<QString> aperture;
  std::optional<QString> shutter;
  std::optional<QString> iso;
  std::optional<QString> exposureBias;
  std::optional<QString> colorProfile;

  // The values as a file holds them, before they become texts.
  struct Readings {
    std::optional<QString> lensModel;
    std::optional<QString> auxLensModel;
    std::optional<double> focalLengthIn35mm;
    std::optional<double> focalLength;
    std::optional<double> fNumber;
    std::optional<double> exposureTime;  // seconds
    std::optional<std::vector<double>> isoRatings;
    std::optional<double> exposureBias;
    std::optional<QString> profileName;
  };

  bool hasOpticalSpecs() const { return focalLength || aperture || shutter || iso || lensModel; }
  bool operator==(const PhotoExifSummary&) const = default;

  // The display texts of the readings: no locale, a full stop for decimals.
  static PhotoExifSummary fromReadings(const Readings& readings);
  // Reads the file on the calling thread; never on the main thread.
  static PhotoExifSummary read(const QString& filePath);
  // Reads the file on a worker thread.
  static QCoro::Task<PhotoExifSummary> load(QString filePath);

  // The single formatting rules, for the views' tests and the plaque.
  static std::optional<QString> focalText(std::optional<double> in35mm, std::optional<double> optical);
  static std::optional<QString> apertureText(std::optional<double> fNumber);
  static std::optional<QString> shutterText(std::optional<double> seconds);
  static std::optional<QString> isoText(const std::optional<std::vector<double>>& ratings);
  static std::optional<QString> biasText(std::optional<double> bias);
};
