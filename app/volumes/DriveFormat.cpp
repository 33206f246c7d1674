/*
 * Turns counts and timestamps into display text without keeping any state; a timestamp that can't
 * be read as a zoned time is passed on in shortened form instead of being rejected.
 */
#include "volumes/DriveFormat.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>

namespace DriveFormat {

QString bytes(qint64 count, const QLocale& locale) {
  const double n = static_cast<double>(std::max<qint64>(count, 0));
  struct Unit {
    double size;
    const char* name;
  };
  static constexpr Unit kUnits[] = {{1e12, "TB"}, {1e9, "GB"}, {1e6, "MB"}};
  for (const Unit& unit : kUnits) {
    const double value = n / unit.size;
    // The first unit that gives at least 1 wins, and MB, the last, takes whatever is left, so the
    // loop always returns. 1,500,000,000 fails TB at 0.0015 and is shown as 1.5 GB.
    if (value >= 1 || unit.size == 1e6) {
      // Adaptive precision: whole megabytes, one decimal for gigabytes, two for terabytes,
      // and one for what is under a megabyte.
      int digits = unit.size == 1e12 ? 2 : unit.size == 1e9 ? 1 : 0;
      // 300,000 bytes get one decimal and read as 0.3, while exactly 0 gets none.
      if (unit.size == 1e6 && value < 1) digits = value > 0 ? 1 : 0;
      QString text = locale.toString(value, 'f', digits);
      return text + QLatin1Char(' ') + QLatin1String(unit.name);
    }
  }
  return {};
}

QString date(const QString& text) {
  if (text.isEmpty()) return QString(QChar(0x2014));
  // A date's own hyphens sit at indexes 4 and 7, so a sign past index 10 is taken as a zone offset
  // such as "-05:00".
  const bool zoned = text.endsWith(QLatin1Char('Z')) || text.lastIndexOf(QLatin1Char('+')) > 10 ||
                     text.lastIndexOf(QLatin1Char('-')) > 10;
  QDateTime when = zoned ? QDateTime::fromString(text, Qt::ISODateWithMs) : QDateTime();
  if (!when.isValid() && zoned) when = QDateTime::fromString(text, Qt::ISODate);
  if (!when.isValid()) return text.left(16).replace(QLatin1Char('T'), QLatin1Char(' '));
  return QLocale(QStringLiteral("zh_CN")).toString(when.toLocalTime(), QStringLiteral("MM-dd HH:mm"));
}

QString grouped(qint64 count, const QLocale& locale) { return locale.toString(count); }

QString detailSubtitle(qint64 mountedVolumes, qint64 localOnlyGroups, const QLocale& locale) {
  if (mountedVolumes < 1) return QStringLiteral("备份健康 · 等待外接硬盘");
  return QString::number(mountedVolumes) + QStringLiteral(" 块已连接 · ") + locale.toString(localOnlyGroups) +
         QStringLiteral(" 张仅一份");
}

}  // namespace DriveFormat
