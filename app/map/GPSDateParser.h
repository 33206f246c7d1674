#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The GPS studio's one reader of capture-time texts: trimmed, at least 16 characters, the first
// 19 read as "yyyy-MM-dd HH:mm:ss", "yyyy:MM:dd HH:mm:ss", "yyyy-MM-dd HH:mm" or
// "yyyy-MM-ddTHH:mm:ss", in this order, as wall-clock time of this machine's zone. Any thread.
class GPSDateParser {
 public:
  static std::optional<QDateTime> parse(const QString& text);
};
