#pragma once

#include <QString>
#include <QStringList>

// Starts the applications installed on this desktop the freedesktop way: from a desktop
// entry in the XDG application folders, its Exec line split into a program and arguments
// with the field codes filled in, and never through a shell.
class DesktopEntryLauncher {
 public:
  // $XDG_DATA_HOME/applications, then each $XDG_DATA_DIRS/applications.
  static QStringList applicationFolders();
  // The [Desktop Entry] group's value of a key ("Name[zh_CN]", "Icon", …), escapes undone;
  // empty when absent.
  static QString value(const QString& desktopFile, const QString& key);
  // Whether the file is a desktop entry that really lies in one of those folders.
  static bool isInstalledEntry(const QString& desktopFile);
  // The program and its arguments for opening the files; empty when the entry has no
  // usable Exec line.
  static QStringList command(const QString& desktopFile, const QStringList& files);
  // Opens the files with an installed application; false (and nothing started) otherwise.
  static bool open(const QString& desktopFile, const QStringList& files);
};
