#include "GalleryScanScope.h"

#include "core/Settings.h"

#include <QFileInfo>

GalleryScanScope GalleryScanScope::current() {
  const Settings& s = Settings::shared();
  return {s.stringValue(kModeKey, kPersonal), s.stringValue(kFolderKey)};
}

QString GalleryScanScope::lastPathComponent(const QString& path) {
  QString trimmed = path;
  while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
  return QFileInfo(trimmed).fileName();
}

QString GalleryScanScope::folderName() const { return lastPathComponent(folderPath); }

QString GalleryScanScope::label() const {
  if (isCustom()) return folderPath.isEmpty() ? QStringLiteral("选择文件夹") : folderName();
  if (mode == kFullDisk) return QStringLiteral("全盘用户文件");
  return QStringLiteral("个人照片");
}

QString GalleryScanScope::description() const {
  if (isCustom()) {
    return folderPath.isEmpty() ? QStringLiteral("请先选择要扫描的文件夹") : QStringLiteral("仅扫描此文件夹，自动跳过应用缓存");
  }
  if (mode == kFullDisk) return QStringLiteral("扫描全盘用户文件，跳过应用缓存");
  return QStringLiteral("扫描桌面、下载、文档、图片和系统相册");
}

QString GalleryScanScope::folderButtonTitle() const {
  return isCustom() ? QStringLiteral("更换文件夹…") : QStringLiteral("选择文件夹…");
}

QStringList GalleryScanScope::menuEntries() const {
  QStringList entries{QStringLiteral("个人照片（推荐）"), QStringLiteral("全盘用户文件"), QString(),
                      QStringLiteral("选择文件夹…")};
  if (!folderPath.isEmpty()) entries << QString() << QStringLiteral("只扫描：") + folderName();
  return entries;
}
