#include "DesktopApplicationsQt.h"

#include "base/DesktopApplications.h"

namespace {

using orvane::DesktopApplications;

std::string text(const QString& s) { return s.toStdString(); }
QString text(const std::string& s) { return QString::fromStdString(s); }

InstalledApplication fromLayer(const orvane::DesktopApplication& app) {
  return {text(app.id), text(app.name), text(app.entryPath), text(app.icon)};
}

std::optional<InstalledApplication> fromLayer(const std::optional<orvane::DesktopApplication>& app) {
  if (!app) return std::nullopt;
  return fromLayer(*app);
}

}  // namespace

QStringList DesktopApplicationsQt::applicationFolders() {
  QStringList folders;
  for (const auto& folder : DesktopApplications::applicationFolders()) folders << text(folder);
  return folders;
}

std::optional<InstalledApplication> DesktopApplicationsQt::installed(const QString& entryPath) {
  return fromLayer(DesktopApplications::installed(text(entryPath)));
}

std::optional<InstalledApplication> DesktopApplicationsQt::defaultFor(const QString& filePath) {
  return fromLayer(DesktopApplications::defaultFor(text(filePath)));
}

std::vector<InstalledApplication> DesktopApplicationsQt::applicationsFor(const QString& filePath) {
  std::vector<InstalledApplication> apps;
  for (const auto& app : DesktopApplications::applicationsFor(text(filePath))) apps.push_back(fromLayer(app));
  return apps;
}

bool DesktopApplicationsQt::isMediaFile(const QString& path) { return DesktopApplications::isMediaFile(text(path)); }

QStringList DesktopApplicationsQt::command(const QString& entryPath, const QString& filePath) {
  QStringList argv;
  for (const auto& arg : DesktopApplications::command(text(entryPath), text(filePath))) argv << text(arg);
  return argv;
}

std::optional<QString> DesktopApplicationsQt::launch(const QString& entryPath, const QString& filePath) {
  const orvane::LaunchOutcome outcome = DesktopApplications::launch(text(entryPath), text(filePath));
  if (outcome.started) return std::nullopt;
  return text(outcome.error);
}
