#pragma once

#include <QDBusConnection>
#include <QStringList>

#include <functional>

class QObject;

// Shows files in the desktop's file manager, and says when it could not: a desktop without
// a file manager shows nothing, and the user must hear so rather than wait for a window.
class FileManager {
 public:
  // Whether the files were shown: false when neither a file manager nor a folder opener answered.
  using Done = std::function<void(bool shown)>;
  // Opens a folder; `done` hears whether it opened.
  using FolderOpener = std::function<void(const QString& folder, Done done)>;
  // Hears the sentence to show the user, only when nothing was shown.
  using Tell = std::function<void(const QString& failure)>;

  static QString notShownText() { return QStringLiteral("没有可用的文件管理器，无法显示文件。"); }
  static QString folderNotOpenedText() { return QStringLiteral("没有可用的文件管理器，无法打开文件夹。"); }

  // Asks the freedesktop FileManager1 service to show the files selected; the bus starts the
  // file manager when none runs. When that call fails, opens the folder of the first file.
  // Returns at once; `done` hears the outcome on the calling thread.
  static void reveal(const QStringList& paths, Done done);
  static void reveal(const QStringList& paths, QDBusConnection bus, FolderOpener openFolder, Done done);
  // The same, telling `tell` what to say when nothing was shown, while `context` lives.
  static void reveal(const QStringList& paths, const QObject* context, Tell tell);

  // Opens a folder in the file manager; `done` hears whether something opened it.
  static void openFolder(const QString& path, Done done);
  static void openFolder(const QString& path, const QObject* context, Tell tell);
  // The desktop's own opener (xdg-open), judged by how it ends: it exits with an error when
  // nothing can open the folder; one still running after a few seconds runs the file manager.
  static void openWithDesktop(const QString& folder, Done done);
};
