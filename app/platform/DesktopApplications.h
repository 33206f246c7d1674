#pragma once

#include <QString>

#include <optional>
#include <vector>

// The desktop's applications for a photo, through GIO: the ones that say they open its type,
// the default one, and opening the photo with one of them. Only an existing regular file
// whose type is an image or a video is ever handed over, and never through a shell: some
// desktops run scripts and entries that reach their openers.
class DesktopApplications {
 public:
  struct Application {
    QString id;           // the desktop-file id
    QString name;         // as the desktop shows it
    QString desktopFile;  // the entry's file, when GIO knows it
  };

  static bool isMediaFile(const QString& path);
  // Every application for the file's type, by name; none for a file that is no media file.
  static std::vector<Application> forFile(const QString& path);
  static std::optional<Application> defaultFor(const QString& path);
  // Opens the file with the application (by desktop-file id, or by the entry's path); the
  // error text when it did not start.
  static std::optional<QString> open(const QString& application, const QString& path);
};
