#include "DisplayText.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace displaytext {

QString fileSize(qint64 bytes) {
  if (bytes < 1) return QStringLiteral("—");
  constexpr double kMiB = 1048576.0;
  const double size = static_cast<double>(bytes);
  if (size < kMiB) return QString::asprintf("%.0f KB", std::max(size / 1024.0, 1.0));
  return megabytes(bytes);
}

QString megabytes(qint64 bytes) {
  if (bytes < 1) return QStringLiteral("—");
  const double mb = static_cast<double>(bytes) / 1048576.0;
  // The threshold compares the unrounded value: 1 GiB less one byte still reads 1024.0 MB.
  if (mb < 1024) return QString::asprintf("%.1f MB", mb);
  return QString::asprintf("%.1f GB", mb / 1024.0);
}

QString captureTime(const QString& text) {
  static const QRegularExpression exif(QStringLiteral(R"(^(\d{4})[:-](\d{2})[:-](\d{2})(?:T|\s+)(\d{2}:\d{2}:\d{2}(?:\.\d+)?)$)"));
  const QRegularExpressionMatch m = exif.match(text.trimmed());
  if (!m.hasMatch()) return text;
  return m.captured(1) + QLatin1Char('-') + m.captured(2) + QLatin1Char('-') + m.captured(3) + QLatin1Char(' ') +
         m.captured(4);
}

QString coordinate(double latitude, double longitude) {
  return QString::asprintf("%.4f°%s  %.4f°%s", std::fabs(latitude), latitude >= 0 ? "N" : "S", std::fabs(longitude),
                           longitude >= 0 ? "E" : "W");
}

}  // namespace displaytext
