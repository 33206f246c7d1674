#include "NativeAppLauncherStore.h"

#include "core/Settings.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>

namespace {

// The service's "success" answer of an open.
struct OpenReply {
  bool success = false;
  template <class F>
  void fields(F& f) {
    f.required("success", success);
  }
};

bool isSuccess(const HttpReply& reply) { return reply.status >= 200 && reply.status <= 299; }

}  // namespace

NativeAppLauncherStore& NativeAppLauncherStore::shared() {
  static NativeAppLauncherStore* store = new NativeAppLauncherStore();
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
  const QUrl url = ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/macos/apps"));
  for (int attempt = 0; attempt < kLoadAttempts; ++attempt) {
    const HttpReply reply = co_await ServiceHttp::get(url, kAppsTimeout, ServiceHttp::CachePolicy::UseLocalCache);
    if (!self) co_return;
    if (isSuccess(reply)) {
      const auto decoded = json::decode<NativeLauncherAppsResponse>(reply.body, json::Keys::Wire);
      if (decoded && !decoded->apps.empty()) {
        availableApps_ = decoded->apps;
        emit availableAppsChanged();
        loaded_ = true;
        emit loadedChanged();
        rebuildVisibleApps();
        loading_ = false;
        co_return;
      }
    }
    if (attempt + 1 == kLoadAttempts) break;
    co_await clock_.sleep(kRetryPause);
    if (!self) co_return;
  }
  loading_ = false;
}

void NativeAppLauncherStore::rebuildVisibleApps() {
  QStringList candidates = shortcutPaths_;
  if (candidates.isEmpty()) {
    for (size_t i = 0; i < availableApps_.size() && i < size_t(kDefaultVisible); ++i) candidates << availableApps_[i].bundlePath;
  }
  std::vector<NativeLauncherApp> visible;
  for (const QString& candidate : candidates) {
    const QString path = NativeLauncherApp::standardizedPath(candidate);
    const auto reported = std::find_if(availableApps_.begin(), availableApps_.end(),
                                       [&path](const NativeLauncherApp& app) { return app.resolvedBundlePath() == path; });
    if (reported != availableApps_.end()) {
      visible.push_back(*reported);
    } else if (QFileInfo::exists(path)) {
      visible.push_back(NativeLauncherApp::fromDesktopEntry(path));
    }
  }
  if (visible.empty()) {
    visible.assign(availableApps_.begin(), availableApps_.begin() + std::min<std::ptrdiff_t>(kDefaultVisible, availableApps_.size()));
  }
  apps_ = std::move(visible);
  emit appsChanged();
}

void NativeAppLauncherStore::setShortcutPaths(const QStringList& paths) {
  QStringList kept;
  for (const QString& path : paths) {
    const QString standardized = NativeLauncherApp::standardizedPath(path);
    if (standardized.isEmpty() || !QFileInfo::exists(standardized) || kept.contains(standardized)) continue;
    kept << standardized;
    if (kept.size() == kMaxShortcutApps) break;
  }
  shortcutPaths_ = kept;
  emit shortcutPathsChanged();
  Settings::shared().setValue(kShortcutPathsKey, kept);
  rebuildVisibleApps();
}

void NativeAppLauncherStore::resetShortcutSelection() {
  shortcutPaths_.clear();
  emit shortcutPathsChanged();
  Settings::shared().remove(kShortcutPathsKey);
  rebuildVisibleApps();
}

void NativeAppLauncherStore::moveShortcut(const QString& sourceId, const QString& targetId) {
  const auto indexOf = [this](const QString& id) {
    const auto it = std::find_if(apps_.begin(), apps_.end(), [&id](const NativeLauncherApp& app) { return app.id == id; });
    return it == apps_.end() ? -1 : static_cast<int>(it - apps_.begin());
  };
  const int from = indexOf(sourceId);
  const int to = indexOf(targetId);
  if (from < 0 || to < 0 || from == to) return;
  QStringList order;
  for (const NativeLauncherApp& app : apps_) order << app.bundlePath;
  const QString moved = order.takeAt(from);
  order.insert(std::min<qsizetype>(to, order.size()), moved);
  setShortcutPaths(order);
}

QCoro::Task<bool> NativeAppLauncherStore::launch(NativeLauncherApp app, QString filePath) {
  const QJsonObject body{{QStringLiteral("file_path"), filePath}, {QStringLiteral("app_bundle_path"), app.bundlePath}};
  const HttpReply reply =
      co_await ServiceHttp::postJson(ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/macos/open")), body, kOpenTimeout);
  if (!isSuccess(reply)) co_return false;
  const auto decoded = json::decode<OpenReply>(reply.body, json::Keys::Wire);
  co_return decoded && decoded->success;
}
