#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The desktop's applications, through the one layer the service uses too (GIO underneath):
// the ones that open a photo's type, the default one, and opening the photo with one of
// them. Only entries installed in the XDG application folders are ever started, with the
// file as one argument and never through a shell; the default open and the other
// applications take only an existing regular file whose type is an image or a video, because
// some desktops run scripts and entries that reach their openers.
class DesktopApplications {
 public:
  struct Application {
    QString id;           // the desktop-file id without ".desktop"
    QString name;         // Name[zh_CN], else Name[zh], else Name
    QString desktopFile;  // the entry's file, lexically normalised
    QString icon;         // a theme icon name or an absolute image path; may be empty

    bool operator==(const Application&) const = default;
  };

  static QStringList applicationFolders();
  // The application of an installed entry; none for any other file.
  static std::optional<Application> installed(const QString& desktopFile);
  static bool isMediaFile(const QString& path);
  // Whether an entry's command is one that would be run; open() refuses the rest.
  static bool launchable(const QString& desktopFile);
  // Every application that can start and opens the file's type, less those a mimeapps.list
  // removes, by name; none for a file that is no media file.
  static std::vector<Application> forFile(const QString& path);
  // The desktop's default for the file's type, else the first application that opens it.
  static std::optional<Application> defaultFor(const QString& path);
  // The program and arguments that would open the file; empty when the entry is refused.
  static QStringList command(const QString& desktopFile, const QString& filePath);
  // Opens the file with an installed application (by its entry's path); the error text when
  // it did not start.
  static std::optional<QString> open(const QString& desktopFile, const QString& path);
  // The same for a folder (a culling session's), which only an application the user chose
  // is handed.
  static std::optional<QString> openFolder(const QString& desktopFile, const QString& folder);
};
