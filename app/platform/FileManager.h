#pragma once

#include <QStringList>

// Shows files in the desktop's file manager.
class FileManager {
 public:
  // Opens the file manager with the files selected (freedesktop FileManager1 over D-Bus);
  // without one, opens the folder of the first file.
  static void reveal(const QStringList& paths);
  // Opens a folder in the file manager.
  static void openFolder(const QString& path);
};
