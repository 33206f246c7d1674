#include "NativeAppLauncherStore.h"

#include "core/ServiceHttp.h"
#include "core/Settings.h"
#include "platform/DesktopApplications.h"

#include <QPointer>

NativeAppLauncherStore& NativeAppLauncherStore::shared() {
  static NativeAppLauncherStore* store = new NativeAppLauncherStore(ServiceHttp::defaultBaseUrl(), Clock::system());
  return *store;
}

NativeAppLauncherStore::NativeAppLauncherStore(QUrl baseUrl, Clock& clock, QObject* parent)
    : QObject(parent), baseUrl_(std::move(baseUrl)), clock_(clock) {
  shortcutPaths_ = Settings::shared().value(kShortcutPathsKey).toStringList();
}

QCoro::Task<> NativeAppLauncherStore::load() {
  if (loaded_ || loading_) co_return;
  loading_ = true;
  QPointer<NativeAppLauncherStore> self(this);
  for (int attempt = 0; attempt < kLoadAttempts; ++attempt) {
    const JsonReply<NativeLauncherAppsResponse> reply = co_await ServiceHttp::getJson<NativeLauncherAppsResponse>(
        ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/macos/apps")), kListTimeout, {.anyStatus = true});
    if (!self) co_return;
    const bool ok = reply.http.status >= 200 && reply.http.status <= 299 && reply.value && !reply.value->apps.empty();
    if (ok) {
      availableApps_ = reply.value->apps;
      loaded_ = true;
      rebuildVisibleApps();
      loading_ = false;
      emit loadedChanged();
      co_return;
    }
    if (attempt == kLoadAttempts - 1) break;
    co_await clock_.sleep(kRetryPause);
    if (!self) co_return;
  }
  loading_ = false;
}

void NativeAppLauncherStore::rebuildVisibleApps() {
  QStringList candidates = shortcutPaths_;
  if (candidates.isEmpty()) {
    for (size_t i = 0; i < std::min<size_t>(3, availableApps_.size()); ++i) candidates << availableApps_[i].bundlePath;
  }
  std::vector<NativeLauncherApp> visible;
  for (const QString& candidate : candidates) {
    const QString path = NativeLauncherApp::standardizedPath(candidate);
    const auto reported = std::find_if(availableApps_.begin(), availableApps_.end(),
                                       [&](const NativeLauncherApp& a) { return a.resolvedBundlePath() == path; });
    if (reported != availableApps_.end()) {
      visible.push_back(*reported);
    } else if (DesktopApplications::installed(path) && DesktopApplications::launchable(path)) {
      visible.push_back(NativeLauncherApp::fromApplicationPath(path));
    }
  }
  if (visible.empty()) {
    visible.assign(availableApps_.begin(), availableApps_.begin() + std::min<size_t>(3, availableApps_.size()));
  }
  apps_ = std::move(visible);
  emit appsChanged();
}

void NativeAppLauncherStore::setShortcutPaths(const QStringList& paths) {
  QStringList kept;
  for (const QString& path : paths) {
    const QString standard = NativeLauncherApp::standardizedPath(path);
    // Only installed applications: an entry in Downloads would be a one-click program. One
    // whose command would always be refused is no shortcut either.
    if (!DesktopApplications::installed(standard) || !DesktopApplications::launchable(standard) ||
        kept.contains(standard)) {
      continue;
    }
    kept << standard;
    if (kept.size() == kMaxShortcutApps) break;
  }
  shortcutPaths_ = kept;
  Settings::shared().setValue(kShortcutPathsKey, kept);
  rebuildVisibleApps();
}

void NativeAppLauncherStore::resetShortcutSelection() {
  shortcutPaths_.clear();
  Settings::shared().remove(kShortcutPathsKey);
  rebuildVisibleApps();
}

void NativeAppLauncherStore::moveShortcut(const QString& sourceId, const QString& targetId) {
  const auto indexOf = [this](const QString& id) {
    const auto it = std::find_if(apps_.begin(), apps_.end(), [&](const NativeLauncherApp& a) { return a.id == id; });
    return it == apps_.end() ? -1 : int(it - apps_.begin());
  };
  const int source = indexOf(sourceId);
  const int target = indexOf(targetId);
  if (source < 0 || target < 0 || source == target) return;
  QStringList paths;
  for (const NativeLauncherApp& app : apps_) paths << app.bundlePath;
  const QString moved = paths.takeAt(source);
  paths.insert(std::min<qsizetype>(target, paths.size()), moved);
  setShortcutPaths(paths);
}

namespace {
// The reply of "api/macos/open".
struct OpenReply {
  bool success = false;
  template <class F>
  void fields(F& f) {
    f.required("success", success);
  }
};
}  // namespace

QCoro::Task<bool> NativeAppLauncherStore::launch(NativeLauncherApp app, QString filePath) {
  const QJsonObject body{{QStringLiteral("file_path"), filePath}, {QStringLiteral("app_bundle_path"), app.bundlePath}};
  const JsonReply<OpenReply> reply = co_await ServiceHttp::postJson<OpenReply>(
      ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/macos/open")), body, kOpenTimeout, {.anyStatus = true});
  if (reply.http.status < 200 || reply.http.status > 299 || !reply.value) co_return false;
  co_return reply.value->success;
}
