#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// An installed application as the application's code sees it.
struct InstalledApplication {
  QString id;         // the desktop id without ".desktop"
  QString name;       // Name[zh_CN], else Name[zh], else Name
  QString entryPath;  // the entry's file, lexically normalised
  QString icon;       // a theme icon name or an absolute image path; may be empty

  bool operator==(const InstalledApplication&) const = default;
};

// The desktop's applications, through the one layer the service uses too (GIO underneath):
// only entries installed in the XDG application folders are ever started, with the file as
// one argument and never through a shell.
class DesktopApplicationsQt {
 public:
  static QStringList applicationFolders();
  static std::optional<InstalledApplication> installed(const QString& entryPath);
  // The default handler of the file's type; none when the desktop names none.
  static std::optional<InstalledApplication> defaultFor(const QString& filePath);
  // The visible applications that declare the file's type, by name.
  static std::vector<InstalledApplication> applicationsFor(const QString& filePath);
  // An existing regular file whose type is an image or a video.
  static bool isMediaFile(const QString& path);
  // The program and arguments that would open the file; empty when the entry is refused.
  static QStringList command(const QString& entryPath, const QString& filePath);
  // Starts the application with the file; the error text when it did not start.
  static std::optional<QString> launch(const QString& entryPath, const QString& filePath);
};
