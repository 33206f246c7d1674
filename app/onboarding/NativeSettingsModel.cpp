#include "NativeSettingsModel.h"

#include "TabTourProgress.h"

#include "core/NativeEngine.h"
#include "core/NativeTab.h"
#include "core/NotificationHub.h"
#include "core/Settings.h"

#include <QPointer>

NativeSettingsModel::NativeSettingsModel(NativeEngine& engine, OnboardingGuideModel::Dependencies dependencies,
                                         QObject* parent)
    : QObject(parent), engine_(engine), opener_(engine, std::move(dependencies)) {
  // The engine's states and the photo library's access, through the guide's model.
  connect(&opener_, &OnboardingGuideModel::changed, this, &NativeSettingsModel::changed);
  connect(&engine_, &NativeEngine::fdaHintChanged, this, &NativeSettingsModel::changed);
  connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
    if (key == kOnboardingCompletedKey) emit changed();
  });
  refresh();
}

void NativeSettingsModel::selectTab(SettingsTab tab) {
  if (tab == selectedTab_) return;
  selectedTab_ = tab;
  refresh();
  emit changed();
}

// ---- guide and tours

bool NativeSettingsModel::onboardingCompleted() const {
  return Settings::shared().boolValue(kOnboardingCompletedKey, false);
}

void NativeSettingsModel::setShowAtLaunch(bool show) {
  tabTourResetNotice_.reset();
  Settings::shared().setValue(kOnboardingCompletedKey, !show);
  emit changed();
}

void NativeSettingsModel::guideFinished() {
  Settings::shared().setValue(kOnboardingCompletedKey, true);
  refresh();
  emit changed();
}

QString NativeSettingsModel::guideStatusLine() const {
  const QString state = onboardingCompleted() ? QStringLiteral("当前状态：已完成（下次启动不自动弹出；已查看 ")
                                              : QStringLiteral("当前状态：未完成（下次启动将自动显示；已查看 ");
  return state + QStringLiteral("%1/%2 个页内提示）").arg(seenTabTourCount_).arg(NativeTabs::allCases().size());
}

void NativeSettingsModel::resetTabTours() {
  TabTourProgress::resetAll();
  // The main window ends a running tour and offers the tab's tour again.
  NotificationHub::shared().post(Notifications::TabTourReset);
  seenTabTourCount_ = 0;
  const auto count = NativeTabs::allCases().size();
  tabTourResetNotice_ =
      QStringLiteral("已重置全部 %1").arg(count) +
      (onboardingCompleted() ? QStringLiteral(" 个工作区的首次提示，回到主窗口后会重新显示。")
                             : QStringLiteral(" 个工作区的首次提示；完成新手引导后进入各工作区将重新显示。"));
  emit changed();
}

void NativeSettingsModel::clearTabTourResetNotice() {
  if (!tabTourResetNotice_) return;
  tabTourResetNotice_.reset();
  emit changed();
}

void NativeSettingsModel::refresh() {
  int seen = 0;
  for (NativeTab tab : NativeTabs::allCases()) seen += TabTourProgress::hasSeen(tab) ? 1 : 0;
  seenTabTourCount_ = seen;
  opener_.rereadPhotoKitStatus();
}

// ---- permissions and the service

NativeSettingsModel::Badge NativeSettingsModel::fdaValue() const {
  if (engine_.serverReady()) {
    const std::optional<bool> readable = engine_.fdaGranted();
    if (!readable) return {QStringLiteral("查询失败，请重试"), Tone::danger};
    return *readable ? Badge{QStringLiteral("都能读取"), Tone::success}
                     : Badge{QStringLiteral("有文件夹无法读取"), Tone::accent};
  }
  if (engine_.phase().isFailed()) return {QStringLiteral("服务未运行（无法检查）"), Tone::danger};
  return {QStringLiteral("服务启动中（暂未检查）"), Tone::accent};
}

QString NativeSettingsModel::fdaHintLine() const {
  if (!engine_.serverReady()) {
    return QStringLiteral("选目录试用无需额外授权；本地服务尚未就绪，暂无法检查图库的文件夹能否读取。");
  }
  if (!engine_.fdaGranted()) return QStringLiteral("无法从本地服务读取文件夹的读取状态，请点击「重新检查」。");
  if (!engine_.fdaHint().isEmpty()) return engine_.fdaHint();
  return QStringLiteral("本地服务检查图库的每个文件夹当前用户能否读取；选目录试用可直接读取。");
}

NativeSettingsModel::Badge NativeSettingsModel::photosValue() const {
  // The guide's words; here only a granted access is green.
  const Badge badge = opener_.photosBadge();
  return {badge.text, badge.tone == Tone::success ? Tone::success : Tone::accent};
}

QString NativeSettingsModel::serviceLine() const {
  return engine_.baseURL().toString() + (engine_.serverReady() ? QStringLiteral(" · 已就绪") : QStringLiteral(" · 未就绪"));
}

QCoro::Task<> NativeSettingsModel::recheckPermissions() {
  QPointer<NativeSettingsModel> self(this);
  isCheckingPermissions_ = true;
  opener_.rereadPhotoKitStatus();
  emit changed();
  if (engine_.serverReady()) {
    QPointer<NativeEngine> engine(&engine_);
    co_await engine_.refreshFDA();
    if (!self || !engine) co_return;
    permissionNotice_ = engine_.fdaGranted() ? QStringLiteral("已重新检查文件夹读取与系统相册权限。")
                                             : QStringLiteral("系统相册权限已刷新；文件夹读取状态查询失败，请重试。");
  } else {
    permissionNotice_ = engine_.phase().isFailed()
                            ? QStringLiteral("系统相册权限已刷新；本地服务未运行，暂无法检查文件夹读取。")
                            : QStringLiteral("系统相册权限已刷新；本地服务仍在启动中，就绪后可再次检查。");
  }
  isCheckingPermissions_ = false;
  emit changed();
}

void NativeSettingsModel::setErrorMessage(std::optional<QString> message) {
  if (message == errorMessage_) return;
  errorMessage_ = std::move(message);
  emit changed();
}
