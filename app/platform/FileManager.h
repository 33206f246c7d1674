#pragma once

#include <QDBusConnection>
#include <QStringList>

#include <functional>

// Shows files in the desktop's file manager.
class FileManager {
 public:
  // Whether the files were shown: false when neither a file manager nor a folder opener answered.
  using Done = std::function<void(bool shown)>;
  using FolderOpener = std::function<bool(const QString& folder)>;

  // Asks the freedesktop FileManager1 service to show the files selected; the bus starts the
  // file manager when none runs. When that call fails, opens the folder of the first file.
  // Returns at once; `done` hears the outcome on the calling thread.
  static void reveal(const QStringList& paths, Done done = {});
  static void reveal(const QStringList& paths, QDBusConnection bus, FolderOpener openFolder, Done done);
  // Opens a folder in the file manager; false when nothing could open it.
  static bool openFolder(const QString& path);
};
