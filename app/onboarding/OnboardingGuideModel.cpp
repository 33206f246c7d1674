/*
 * Turns the engine's state, two stored settings and the photo library's access status into the
 * texts, badges and button states of the first-run guide. Little is cached: most getters compute
 * their answer when called, and changed() tells the views to ask again. A scan start goes through
 * startExplicitScan(), which reports it at once; the constructor's slots on the engine's signals
 * then confirm that report or replace it with the refusal. Two flags carry the start between them,
 * so they must be set before the engine is called.
 */
#include "OnboardingGuideModel.h"

#include "core/NativeEngine.h"
#include "core/Settings.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace {

const QString kFullMac = QStringLiteral("full_mac");
const QString kFullDisk = QStringLiteral("full_disk");
const QString kCustom = QStringLiteral("custom");

// Trailing slashes go first because QFileInfo::fileName() is empty for a path that ends in one:
// "/photos/2020/" is cut to "/photos/2020" and gives "2020". The size check keeps a lone "/" from
// becoming an empty path.
QString lastComponent(QString path) {
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  return QFileInfo(path).fileName();
}

}  // namespace

// The first access status is read through dependencies_, not the parameter, which has been moved
// from by then. This relies on dependencies_ being declared before photoKitStatus_, since members
// are initialised in declaration order. Without a photoAccess function the status stays
// NotDetermined.
OnboardingGuideModel::OnboardingGuideModel(NativeEngine& engine, Dependencies dependencies, QObject* parent)
    : QObject(parent),
      engine_(engine),
      dependencies_(std::move(dependencies)),
      photoKitStatus_(dependencies_.photoAccess ? dependencies_.photoAccess()
                                                : photolib::AuthorizationStatus::NotDetermined) {
  // The three signals are only passed on as changed(), because the badges, hints and button states
  // are worked out from the engine on each call and hold no copy to update.
  for (auto signal : {&NativeEngine::phaseChanged, &NativeEngine::serverReadyChanged, &NativeEngine::fdaGrantedChanged}) {
    connect(&engine_, signal, this, &OnboardingGuideModel::changed);
  }
  // chooseScope() emits nothing itself, so the views learn of a new scope from here. Other
  // settings keys are ignored.
  connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
    if (key == kScanModeKey || key == kScanFolderKey) emit changed();
  });
  // Access granted from the guide's page (or anywhere) shows without a recheck.
  if (dependencies_.observePhotoAccess) dependencies_.observePhotoAccess(this, [this] { rereadPhotoKitStatus(); });
  // After this signal the next message no longer counts as a refusal, but answerPending_ stays set
  // so that the message is still cleared from the engine.
  connect(&engine_, &NativeEngine::scanStarted, this, [this] { awaitingScanOutcome_ = false; });
  connect(&engine_, &NativeEngine::scanMessageChanged, this, [this] {
    // Messages that do not follow a start from this guide are left alone, and so is the signal
    // when the message is empty. The flag drops after the first message, so each start consumes
    // one at most.
    if (!answerPending_ || !engine_.scanMessage()) return;
    answerPending_ = false;
    // A message before the start was confirmed is the refusal.
    if (awaitingScanOutcome_) {
      awaitingScanOutcome_ = false;
      didStartScanInSession_ = false;
      setFolderStatus(*engine_.scanMessage(), true);
    }
    // The guide's own line says what became of its start; the window's alert would only repeat
    // it, under the guide where it cannot be closed.
    QPointer<NativeEngine> engine(&engine_);
    // The clearing waits for the next turn of the event loop, so other slots directly connected to
    // this signal can still read the message. The lambda holds only a guarded engine pointer and
    // does not need the model to be alive.
    QTimer::singleShot(0, &engine_, [engine] {
      if (engine) engine->clearScanMessage();
    });
  });
}

bool OnboardingGuideModel::serviceIsReady() const { return engine_.phase().isReady(); }

// ---- scan scope and folder

QString OnboardingGuideModel::scanMode() const { return Settings::shared().stringValue(kScanModeKey, kFullMac); }

QString OnboardingGuideModel::scanFolderPath() const { return Settings::shared().stringValue(kScanFolderKey); }

// Guards against an unknown stored word, which the default in scanMode() does not catch: a stored
// "other" reads as "full_mac" here. The setting itself is not rewritten.
QString OnboardingGuideModel::normalizedScanMode() const {
  const QString mode = scanMode();
  return mode == kCustom || mode == kFullDisk || mode == kFullMac ? mode : kFullMac;
}

QString OnboardingGuideModel::selectedFolderName() const {
  const QString path = scanFolderPath();
  return path.isEmpty() ? QStringLiteral("未选择文件夹") : lastComponent(path);
}

QString OnboardingGuideModel::serviceStatusInlineHint() const {
  const NativeEngine::Phase& phase = engine_.phase();
  if (phase.isReady()) return {};
  if (phase.isFailed()) return QStringLiteral("本地照片服务未运行（%1），恢复后即可开始扫描。").arg(phase.message());
  return QStringLiteral("本地照片服务正在启动中，完成后即可点击「开始扫描」。");
}

QString OnboardingGuideModel::scopeSummary() const {
  const QString mode = normalizedScanMode();
  QString label;
  if (mode == kCustom) {
    label = scanFolderPath().isEmpty() ? QStringLiteral("指定文件夹（尚未选择）")
                                       : QStringLiteral("指定文件夹 · ") + selectedFolderName();
  } else if (mode == kFullDisk) {
    label = QStringLiteral("全盘用户文件");
  } else {
    label = QStringLiteral("个人照片");
  }
  return QStringLiteral("当前已选范围：") + label;
}

void OnboardingGuideModel::chooseScope(const QString& mode) { Settings::shared().setValue(kScanModeKey, mode); }

// No value means the panel was cancelled: the stored folder and scope and the started flag stay as
// they were, and only the message changes.
void OnboardingGuideModel::folderChosen(const std::optional<QString>& path) {
  if (!path) {
    setFolderStatus(QStringLiteral("已取消目录选择，未发起扫描，仍留在当前引导。"), false);
    return;
  }
  didStartScanInSession_ = false;
  // The folder is stored before the scope, so a listener woken by the scope change already finds
  // the new folder and not "custom" with the old one or none.
  Settings::shared().setValue(kScanFolderKey, *path);
  Settings::shared().setValue(kScanModeKey, kCustom);
  setFolderStatus(
      QStringLiteral("已选定「%1」，尚未开始扫描。确认后点击「开始扫描」才会扫描。").arg(lastComponent(*path)), false);
}

// The checks run from service to folder, and each failure leaves a warning and returns before
// settings, flags or engine are touched. A rejected attempt therefore keeps the stored scope and
// an earlier start's state.
void OnboardingGuideModel::startExplicitScan(const QString& mode, const QString& folderPath) {
  const NativeEngine::Phase& phase = engine_.phase();
  if (!phase.isReady()) {
    setFolderStatus(phase.isFailed()
                        ? QStringLiteral("本地照片服务未运行（%1），恢复后再开始扫描。").arg(phase.message())
                        : QStringLiteral("本地照片服务仍在启动中，就绪后可在此或图库顶部点击「开始扫描」。"),
                    true);
    return;
  }
  if (mode == kCustom && folderPath.isEmpty()) {
    setFolderStatus(QStringLiteral("请先选择一个文件夹，再点击「开始扫描」。"), true);
    return;
  }
  if (mode == kCustom) {
    // The folder was chosen a while ago: a card pulled out or a folder removed since then is
    // said here rather than found by the service after the guide reported a start.
    const QFileInfo folder(folderPath);
    // On Unix a directory needs execute permission to reach the entries inside it; read permission
    // alone only lists their names.
    if (!folder.isDir() || !folder.isReadable() || !folder.isExecutable()) {
      setFolderStatus(QStringLiteral("文件夹「%1」已不存在或无法读取，未发起扫描。请重新选择文件夹。")
                          .arg(lastComponent(folderPath)),
                      true);
      return;
    }
  }
  Settings::shared().setValue(kScanModeKey, mode);
  // The other scopes leave the stored folder in place, so going back to "custom" finds it again.
  if (mode == kCustom) Settings::shared().setValue(kScanFolderKey, folderPath);
  // Both flags are needed: scanStarted clears the first and the next message clears the second. A
  // message that arrives while both are set is taken as the refusal.
  awaitingScanOutcome_ = true;
  answerPending_ = true;
  engine_.startScan(mode, mode == kCustom ? folderPath : QString());
  // The start is reported before the service has confirmed it. A refusal that comes later resets
  // this flag and replaces the text set below.
  didStartScanInSession_ = true;
  QString scope;
  if (mode == kCustom) {
    scope = QStringLiteral("「%1」").arg(lastComponent(folderPath));
  } else if (mode == kFullDisk) {
    scope = QStringLiteral("「全盘用户文件」");
  } else {
    scope = QStringLiteral("「个人照片」");
  }
  setFolderStatus(QStringLiteral("已按你的确认开始后台扫描") + scope + QStringLiteral("，完成后可在照片库浏览。"), false);
}

// Looks only at the stored values and the phase, so it can be true for a folder that has since
// gone; startExplicitScan() tests the folder on disk.
bool OnboardingGuideModel::canStartScopeScan() const {
  if (!engine_.phase().isReady()) return false;
  return normalizedScanMode() != kCustom || !scanFolderPath().isEmpty();
}

void OnboardingGuideModel::setFolderStatus(const QString& text, bool warning) {
  folderStatusText_ = text;
  folderStatusIsWarning_ = warning;
  emit changed();
}

// ---- permissions

void OnboardingGuideModel::rereadPhotoKitStatus() {
  if (!dependencies_.photoAccess) return;
  const photolib::AuthorizationStatus status = dependencies_.photoAccess();
  // Observers may call this without a real change, so an equal status emits nothing.
  if (status == photoKitStatus_) return;
  photoKitStatus_ = status;
  emit changed();
}

// A running check hides the previous answer. After that the engine's optional has three meanings:
// no value is a failed query, false is at least one unreadable folder, true is all readable. The
// phase matters only while the server is not ready.
OnboardingGuideModel::Badge OnboardingGuideModel::fdaBadge() const {
  if (engine_.serverReady()) {
    if (isCheckingPermissions_) return {QStringLiteral("正在检查…"), Tone::secondary};
    const std::optional<bool> readable = engine_.fdaGranted();
    if (!readable) return {QStringLiteral("查询失败，请重试"), Tone::danger};
    return *readable ? Badge{QStringLiteral("都能读取"), Tone::success}
                     : Badge{QStringLiteral("有文件夹无法读取"), Tone::accent};
  }
  if (engine_.phase().isFailed()) return {QStringLiteral("服务未运行 · 无法检查"), Tone::danger};
  return {QStringLiteral("服务启动中 · 暂未检查"), Tone::accent};
}

QString OnboardingGuideModel::fdaDetail() const {
  if (!engine_.serverReady()) {
    return QStringLiteral("本地服务会检查图库的每个文件夹当前用户能否读取。当前本地服务尚未就绪，暂无法检查。");
  }
  const std::optional<bool> readable = engine_.fdaGranted();
  if (!readable) return QStringLiteral("无法从本地服务获取文件夹的读取状态，请点击下方「重新检查状态」重试。");
  if (!*readable) return engine_.fdaHint();
  return QStringLiteral("图库的文件夹都能读取；有文件夹无法读取时，这里会列出它们，并可在文件管理器中查看。");
}

bool OnboardingGuideModel::canRevealUnreadableFolders() const {
  return engine_.serverReady() && !engine_.unreadableFolders().isEmpty();
}

OnboardingGuideModel::Badge OnboardingGuideModel::photosBadge() const {
  using photolib::AuthorizationStatus;
  // With no default case, compilers can warn when an enumerator is added and not handled. The
  // return after the switch covers values outside the enumeration.
  switch (photoKitStatus_) {
    case AuthorizationStatus::NotDetermined:
      return {QStringLiteral("尚未授权"), Tone::accent};
    case AuthorizationStatus::Restricted:
      return {QStringLiteral("受系统限制"), Tone::danger};
    case AuthorizationStatus::Denied:
      return {QStringLiteral("未授权"), Tone::accent};
    case AuthorizationStatus::Authorized:
      return {QStringLiteral("已授权"), Tone::success};
    case AuthorizationStatus::Limited:
      return {QStringLiteral("仅所选照片"), Tone::accent};
  }
  return {QStringLiteral("状态未知"), Tone::accent};
}

// Emits changed() once to show the check running and once with its result. The photo status is
// assigned directly, without rereadPhotoKitStatus(), because the closing changed() announces it
// too.
QCoro::Task<> OnboardingGuideModel::recheckPermissions() {
  QPointer<OnboardingGuideModel> self(this);
  isCheckingPermissions_ = true;
  emit changed();
  if (dependencies_.photoAccess) photoKitStatus_ = dependencies_.photoAccess();
  if (engine_.serverReady()) {
    QPointer<NativeEngine> engine(&engine_);
    co_await engine_.refreshFDA();
    // The model or the engine may be destroyed while the coroutine is suspended. Both guards live
    // in the coroutine's own frame, so they can be tested before a member or the engine_ reference
    // is used.
    if (!self || !engine) co_return;
    // This tests whether an answer exists, not what it is: a result of false, with folders
    // unreadable, still counts as a completed check.
    permissionFeedback_ = engine_.fdaGranted() ? QStringLiteral("已重新检查文件夹读取与系统相册权限。")
                                               : QStringLiteral("系统相册权限已刷新；文件夹读取状态查询失败，请稍后重试。");
  } else {
    permissionFeedback_ = engine_.phase().isFailed()
                              ? QStringLiteral("系统相册权限已刷新；本地服务未运行，暂无法检查文件夹读取。")
                              : QStringLiteral("系统相册权限已刷新；本地服务启动中，就绪后可再次检查文件夹读取。");
  }
  isCheckingPermissions_ = false;
  emit changed();
}

void OnboardingGuideModel::revealUnreadableFolders() {
  if (canRevealUnreadableFolders()) engine_.revealUnreadableFolders();
}

void OnboardingGuideModel::openPhotosPrivacySettings() {
  if (dependencies_.openSettings) dependencies_.openSettings(QUrl(kPhotosPrivacyUrl));
}
