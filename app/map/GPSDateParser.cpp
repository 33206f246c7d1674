#include "GPSDateParser.h"

std::optional<QDateTime> GPSDateParser::parse(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.size() < 16) return std::nullopt;
  const QString head = trimmed.left(19);
  // QDateTime keeps no shared formatter, so no lock is needed for other threads.
  for (const QString& format : {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy:MM:dd HH:mm:ss"),
                                QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")}) {
    const QDateTime date = QDateTime::fromString(head, format);
    if (date.isValid()) return date;
  }
  return std::nullopt;
}
