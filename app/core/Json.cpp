#include "Json.h"

#include <QTimeZone>

namespace json {

QString snakeCase(const char* fieldName) {
  QString out;
  for (const char* p = fieldName; *p; ++p) {
    const char c = *p;
    if (c >= 'A' && c <= 'Z') {
      out += QLatin1Char('_');
      out += QLatin1Char(static_cast<char>(c - 'A' + 'a'));
    } else {
      out += QLatin1Char(c);
    }
  }
  return out;
}

QString keyFor(const char* fieldName, Keys keys) {
  return keys == Keys::Wire ? snakeCase(fieldName) : QString::fromLatin1(fieldName);
}

double toReferenceSeconds(const QDateTime& date) {
  return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0 - static_cast<double>(kReferenceDateOffset);
}

QDateTime fromReferenceSeconds(double seconds) {
  const auto msecs = static_cast<qint64>(std::llround((seconds + static_cast<double>(kReferenceDateOffset)) * 1000.0));
  return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
}

}  // namespace json
