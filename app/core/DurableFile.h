#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Replaces a file whole: the bytes go to a temporary file in the same folder, reach the disk,
// and are renamed over the old one, so a reader (or a restart after a crash) sees the old
// file or the new one, never a part.
class DurableFile {
 public:
  // Nothing on success, else why it failed; the old file is then untouched.
  static std::optional<QString> replace(const QString& path, const QByteArray& bytes);
};
