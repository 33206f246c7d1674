#include "DesktopApplications.h"

#include "base/DesktopApplications.h"

#include <QFileInfo>

namespace {

using Layer = orvane::DesktopApplications;

std::string text(const QString& s) { return s.toStdString(); }
QString text(const std::string& s) { return QString::fromStdString(s); }

DesktopApplications::Application fromLayer(const orvane::DesktopApplication& app) {
  return {text(app.id), text(app.name), text(app.entryPath), text(app.icon)};
}

std::optional<DesktopApplications::Application> fromLayer(const std::optional<orvane::DesktopApplication>& app) {
  if (!app) return std::nullopt;
  return fromLayer(*app);
}

}  // namespace

QStringList DesktopApplications::applicationFolders() {
  QStringList folders;
  for (const auto& folder : Layer::applicationFolders()) folders << text(folder);
  return folders;
}

std::optional<DesktopApplications::Application> DesktopApplications::installed(const QString& desktopFile) {
  return fromLayer(Layer::installed(text(desktopFile)));
}

bool DesktopApplications::isMediaFile(const QString& path) { return Layer::isMediaFile(text(path)); }

bool DesktopApplications::launchable(const QString& desktopFile) { return Layer::launchable(text(desktopFile)); }

std::vector<DesktopApplications::Application> DesktopApplications::forFile(const QString& path) {
  std::vector<Application> apps;
  if (!isMediaFile(path)) return apps;
  for (const auto& app : Layer::applicationsFor(text(path))) apps.push_back(fromLayer(app));
  return apps;
}

std::optional<DesktopApplications::Application> DesktopApplications::defaultFor(const QString& path) {
  return fromLayer(Layer::defaultFor(text(path)));
}

QStringList DesktopApplications::command(const QString& desktopFile, const QString& filePath) {
  QStringList argv;
  for (const auto& arg : Layer::command(text(desktopFile), text(filePath))) argv << text(arg);
  return argv;
}

std::optional<QString> DesktopApplications::open(const QString& desktopFile, const QString& path) {
  if (!isMediaFile(path)) return QStringLiteral("这不是可以打开的照片或视频");
  const orvane::LaunchOutcome outcome = Layer::launch(text(desktopFile), text(path));
  if (outcome.started) return std::nullopt;
  return text(outcome.error);
}

std::optional<QString> DesktopApplications::openFolder(const QString& desktopFile, const QString& folder) {
  if (!QFileInfo(folder).isDir()) return QStringLiteral("这不是文件夹");
  const orvane::LaunchOutcome outcome = Layer::launch(text(desktopFile), text(folder));
  if (outcome.started) return std::nullopt;
  return text(outcome.error);
}
