#include "Json.h"

#include <QTimeZone>

#include <string>
#include <unordered_map>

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
  if (keys != Keys::Wire) return QString::fromLatin1(fieldName);
  // Field names are literals, so each key is made once per thread; the name is compared too,
  // for a caller that passes text of its own.
  struct Entry {
    std::string name;
    QString key;
  };
  thread_local std::unordered_map<const char*, Entry> made;
  if (const auto it = made.find(fieldName); it != made.end() && it->second.name == fieldName) return it->second.key;
  if (made.size() > 4096) made.clear();
  QString key = snakeCase(fieldName);
  made[fieldName] = Entry{fieldName, key};
  return key;
}

double toReferenceSeconds(const QDateTime& date) {
  return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0 - static_cast<double>(kReferenceDateOffset);
}

QDateTime fromReferenceSeconds(double seconds) {
  const auto msecs = static_cast<qint64>(std::llround((seconds + static_cast<double>(kReferenceDateOffset)) * 1000.0));
  return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
}

}  // namespace json
