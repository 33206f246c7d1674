#pragma once

#include <QString>

#include <optional>

// The desktop's default application for a file, as the file manager would open it: GIO's
// choice for the file's content type (mimeapps.list, then the installed desktop entries).
class DefaultApplication {
 public:
  // The application's display name ("mpv 媒体播放器", "Celluloid" …); none when the desktop
  // names no application for the file's type.
  static std::optional<QString> nameFor(const QString& filePath);
};
