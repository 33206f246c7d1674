/*
 * Answers file questions with direct POSIX calls, encoding each path to the system's file name
 * form first and decoding listed names back.
 */
#include "SystemBurstFileChecker.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

// stat follows symbolic links, so a dangling link counts as missing.
bool SystemBurstFileChecker::fileExists(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

bool SystemBurstFileChecker::isReadableFile(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  struct stat info {};
  // A folder is not a readable file.
  return ::stat(native.constData(), &info) == 0 && !S_ISDIR(info.st_mode) && ::access(native.constData(), R_OK) == 0;
}

// A folder that cannot be opened gives an empty list, like an empty one. Hidden names are kept.
QStringList SystemBurstFileChecker::contentsOfDirectory(const QString& path) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(QFile::encodeName(path).constData()), &::closedir);
  if (!dir) return {};
  QStringList names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const QByteArray name(entry->d_name);
    if (name == "." || name == "..") continue;
    names.append(QFile::decodeName(name));
  }
  return names;
}
