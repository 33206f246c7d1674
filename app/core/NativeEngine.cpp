#include "NativeEngine.h"

#include "core/FullDiskAccessStatus.h"
#include "core/GalleryLite.h"
#include "core/NativeFileWatcher.h"
#include "core/NotificationHub.h"
#include "core/Paths.h"
#include "core/PollUntil.h"
#include "core/ServiceHttp.h"
#include "core/ServiceIdentity.h"
#include "core/ServiceOrigin.h"
#include "platform/ListeningSockets.h"
#include "platform/FileManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTcpServer>

#include <csignal>
#include <sys/prctl.h>

using namespace std::chrono_literals;

namespace {

constexpr auto kProbeTimeout = 3s;
// A starting service answers within tens of milliseconds on a warm machine, a few hundred over
// a large index; the probe starts close behind and backs off only a little, since a probe of a
// port nobody listens on yet costs microseconds and every step of back-off is time the first
// screen waits.
constexpr auto kProbeFirstInterval = 5ms;
constexpr auto kProbeMaxInterval = 40ms;
constexpr auto kBootDeadline = 180s;
constexpr auto kStatsTimeout = 8s;
constexpr auto kStatsInterval = 20s;
constexpr auto kFdaTimeout = 6s;
constexpr int kTerminateGraceMs = 1500;

const QString kMissingResources = QStringLiteral("找不到 App 资源目录。");
const QString kMissingRuntime = QStringLiteral("内置 Python 运行时或本地服务缺失。");
const QString kLaunchFailed = QStringLiteral("无法启动本地照片服务：");
const QString kBootTimeout = QStringLiteral("本地照片服务启动超时。请打开日志查看原因，或退出后重试。");
const QString kAdoptedGone = QStringLiteral("本地照片服务已停止响应。");
// Statistics polls in a row that find nobody listening before an adopted service counts as gone.
constexpr int kAdoptedGonePolls = 2;

// The last path component, as a file URL names it ("/a/DCIM/" -> "DCIM").
QString lastPathComponent(QString path) {
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path == QLatin1String("/") ? path : path.section(QLatin1Char('/'), -1);
}

}  // namespace

const QString NativeEngine::kNotGrantedText =
    QStringLiteral("有图库文件夹当前用户无法读取，其中的照片不会收录。允许读取后重新扫描即可。");
const QString NativeEngine::kGrantedText = QStringLiteral("图库的文件夹都能读取。");

QString NativeEngine::unreadableHint(const QStringList& folders) {
  if (folders.isEmpty()) return kNotGrantedText;
  QString named = folders.mid(0, 2).join(QStringLiteral("、"));
  if (folders.size() > 2) named += QStringLiteral(" 等");
  return QStringLiteral("有 %1 个图库文件夹当前用户无法读取：%2。在文件管理器中打开它的属性，允许读取后重新扫描。")
      .arg(folders.size())
      .arg(named);
}

NativeEngine::Options NativeEngine::defaultOptions() {
  Options options;
  options.baseUrl = ServiceHttp::defaultBaseUrl();
  const QString resources = Paths::resourcesDir();
  options.resourcesDir = QFileInfo(resources).isDir() ? resources : QString();
  options.logFile = Paths::serviceLogFile();
  options.clock = &Clock::system();
  return options;
}

NativeEngine& NativeEngine::shared() {
  static NativeEngine* engine = new NativeEngine(defaultOptions());  // lives as long as the process
  return *engine;
}

NativeEngine::NativeEngine(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), clock_(options_.clock ? *options_.clock : Clock::system()) {
  fdaHint_ = kNotGrantedText;
  QDir().mkpath(QFileInfo(options_.logFile).absolutePath());  // failure ignored: the child then logs to ours
  if (QCoreApplication* app = QCoreApplication::instance()) {
    connect(app, &QCoreApplication::aboutToQuit, this, &NativeEngine::shutdown);
  }
}

NativeEngine::~NativeEngine() { shutdown(); }

qint64 NativeEngine::serverProcessId() const {
  return serverProcess_ && serverProcess_->state() != QProcess::NotRunning ? serverProcess_->processId() : 0;
}

void NativeEngine::start() {
  if (started_) return;
  started_ = true;
  ++bootGeneration_;
  setPhase(Phase::starting());
  boot(bootGeneration_);
}

QCoro::Task<> NativeEngine::boot(quint64 generation) {
  QPointer<NativeEngine> self(this);
  const ListeningSockets& sockets = options_.sockets ? *options_.sockets : ListeningSockets::system();
  verifiedUrl_.clear();
  ServiceOrigin::distrust(options_.baseUrl);
  const ServiceIdentity::Verdict verdict = co_await ServiceIdentity::check(options_.baseUrl, sockets);
  if (!self || generation != bootGeneration_) co_return;
  if (verdict == ServiceIdentity::Verdict::ours) {
    verifiedUrl_ = options_.baseUrl;
    ServiceOrigin::trust(options_.baseUrl);
    const bool answered = co_await probeServer();
    if (!self || generation != bootGeneration_) co_return;
    if (answered) {
      ownsServer_ = false;  // adopted: used, never stopped
      co_await becomeReady();
      co_return;
    }
  } else if (verdict == ServiceIdentity::Verdict::stranger) {
    // Whatever holds the port gets nothing of ours, the token least of all.
    const QUrl taken = options_.baseUrl;
    moveToFreePort();
    appendToLog(QStringLiteral("orvane: %1 is held by a program that is not this user's orvane-core; not adopted, "
                               "starting our own service on port %2")
                    .arg(taken.authority())
                    .arg(options_.baseUrl.port()));
  }
  if (!launchServerProcess()) co_return;

  // Until the child answers, ends (its end sets the phase) or runs out of time; a retry
  // replaces this boot.
  bool ready = false;
  const PollEnd end = co_await pollUntil(
      clock_, {.interval = kProbeFirstInterval, .growth = 2.0, .maxInterval = kProbeMaxInterval, .within = kBootDeadline},
      [&] { return self && generation == bootGeneration_; },
      [&]() -> QCoro::Task<bool> {
        if (phase_.isFailed()) co_return true;
        ready = co_await probeServer();
        co_return ready;
      });
  if (end == PollEnd::gone || phase_.isFailed()) co_return;
  if (ready) {
    co_await becomeReady();
  } else {
    setPhase(Phase::failed(kBootTimeout));
  }
}

QCoro::Task<> NativeEngine::becomeReady() {
  QPointer<NativeEngine> self(this);
  setServerReady(true);
  setPhase(Phase::ready());
  co_await refreshStats();
  if (!self) co_return;
  co_await refreshFDA();
  if (!self) co_return;
  startStatsPolling();
}

QCoro::Task<bool> NativeEngine::probeServer() {
  if (verifiedUrl_ != options_.baseUrl) {
    QPointer<NativeEngine> self(this);
    const QUrl base = options_.baseUrl;
    const ServiceIdentity::Verdict verdict =
        co_await ServiceIdentity::check(base, options_.sockets ? *options_.sockets : ListeningSockets::system());
    if (!self || verdict != ServiceIdentity::Verdict::ours || base != options_.baseUrl) co_return false;
    verifiedUrl_ = base;
    ServiceOrigin::trust(base);
  }
  const HttpReply reply = co_await ServiceHttp::get(ServiceHttp::endpoint(options_.baseUrl, QStringLiteral("api/gallery/progress")),
                                                    kProbeTimeout);
  co_return reply.status == 200;
}

void NativeEngine::moveToFreePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return;
  QUrl moved = options_.baseUrl;
  moved.setPort(probe.serverPort());
  probe.close();
  ServiceOrigin::moveService(options_.baseUrl, moved);
  options_.baseUrl = moved;
}

void NativeEngine::appendToLog(const QString& line) {
  qWarning().noquote() << line;
  QFile log(options_.logFile);
  if (log.open(QIODevice::Append)) log.write(line.toUtf8() + '\n');
}

bool NativeEngine::launchServerProcess() {
  const QString resources = options_.resourcesDir;
  if (resources.isEmpty() || !QFileInfo(resources).isDir()) {
    setPhase(Phase::failed(kMissingResources));
    return false;
  }
  const QFileInfo executable(resources + QStringLiteral("/orvane-core"));
  if (!executable.isFile() || !executable.isExecutable()) {
    setPhase(Phase::failed(kMissingRuntime));
    return false;
  }

  auto* child = new QProcess(this);
  child->setProgram(executable.absoluteFilePath());
  child->setArguments({QStringLiteral("--server-only")});
  child->setWorkingDirectory(resources);

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ORVANE_HOST"), QStringLiteral("127.0.0.1"));
  env.insert(QStringLiteral("ORVANE_PORT"), QString::number(options_.baseUrl.port(8792)));
  env.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
  env.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
  env.insert(QStringLiteral("PYTHONNOUSERSITE"), QStringLiteral("1"));
  env.insert(QStringLiteral("PYTHONPATH"), resources + QStringLiteral("/python/lib/python3.9/site-packages"));
  env.remove(QStringLiteral("PYTHONHOME"));
  env.remove(QStringLiteral("PYTHONSTARTUP"));
  env.remove(QStringLiteral("PYTHONUSERBASE"));
  child->setProcessEnvironment(env);
  // An owned service never outlives the application, even one that crashed.
  child->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });

  // Every launch appends to the same log; when it cannot be opened the child keeps our outputs.
  QFile log(options_.logFile);
  if (log.open(QIODevice::Append)) {
    log.close();
    child->setStandardOutputFile(options_.logFile, QIODevice::Append);
    child->setStandardErrorFile(options_.logFile, QIODevice::Append);
  } else {
    child->setProcessChannelMode(QProcess::ForwardedChannels);
  }

  const quint64 launchId = ++launchCounter_;
  // At once: from its end on, the port may be anyone's, and whatever listens there next proves
  // itself before a request carries the token again.
  connect(child, &QProcess::finished, this, [this, launchId] {
    if (launchId != serverLaunchId_) return;
    verifiedUrl_.clear();
    ServiceOrigin::lapse(options_.baseUrl);
  });
  // Queued, so that a child that shutdown() already let go is recognised as such.
  connect(
      child, &QProcess::finished, this,
      [this, launchId](int exitCode, QProcess::ExitStatus) { childFinished(launchId, exitCode); },
      Qt::QueuedConnection);

  if (serverProcess_) serverProcess_->deleteLater();
  serverExitCode_.reset();
  serverProcess_ = child;
  serverLaunchId_ = launchId;
  ownsServer_ = true;

  child->start();
  if (!child->waitForStarted()) {
    const QString error = child->errorString();
    serverProcess_ = nullptr;
    ownsServer_ = false;
    child->deleteLater();
    setPhase(Phase::failed(kLaunchFailed + error));
    return false;
  }
  return true;
}

void NativeEngine::childFinished(quint64 launchId, int exitStatus) {
  // QProcess reports a signal death with the signal number as exit code, like a task's
  // termination status.
  if (!serverProcess_ || launchId != serverLaunchId_ || !ownsServer_) return;
  serverExitCode_ = exitStatus;
  setServerReady(false);
  setPhase(Phase::failed(QStringLiteral("本地照片服务已退出（code %1）。").arg(exitStatus)));
}

void NativeEngine::shutdown() {
  ++bootGeneration_;
  ++statsGeneration_;
  if (!serverProcess_ || !ownsServer_ || serverProcess_->state() == QProcess::NotRunning) return;
  serverProcess_->terminate();
  if (!serverProcess_->waitForFinished(kTerminateGraceMs)) {
    serverProcess_->kill();
    serverProcess_->waitForFinished(kTerminateGraceMs);
  }
  serverProcess_->deleteLater();
  serverProcess_ = nullptr;
  ownsServer_ = false;
}

void NativeEngine::retry() {
  if (serverReady_) return;
  shutdown();
  started_ = false;
  start();
}

QCoro::Task<> NativeEngine::refreshStats() {
  if (!serverReady_) co_return;
  QPointer<NativeEngine> self(this);
  const QUrl url = ServiceHttp::endpoint(options_.baseUrl, QStringLiteral("api/gallery"),
                                         {{QStringLiteral("limit"), QStringLiteral("1")},
                                          {QStringLiteral("online_only"), QStringLiteral("1")}});
  // Only a 200 carries totals; an error body would otherwise read as an empty library.
  const JsonReply<GalleryLite> reply = co_await ServiceHttp::getJson<GalleryLite>(url, kStatsTimeout);
  if (!self) co_return;
  // A slow reply says nothing about whether the service is there; a refused one does.
  if (!reply.http.timedOut) statsRefused_ = !reply.http.isHttp();
  const std::optional<GalleryLite>& lite = reply.value;
  if (!lite) co_return;
  NativeStats next;
  next.totalFiles = lite->totalFiles.value_or(0);
  next.totalStacks = lite->libraryTotalStacks.value_or(0);
  next.totalSizeMB = lite->totalSizeMb.value_or(0);
  next.aiPending = lite->aiPending.value_or(0);
  if (lite->facets) {
    next.sources = lite->facets->sources.value_or(QMap<QString, qint64>());
    next.categories = lite->facets->categories.value_or(QMap<QString, qint64>());
  }
  if (next != stats_) {
    stats_ = next;
    emit statsChanged();
  }
}

void NativeEngine::startStatsPolling() { statsPollingLoop(++statsGeneration_); }

QCoro::Task<> NativeEngine::statsPollingLoop(quint64 pollGeneration) {
  QPointer<NativeEngine> self(this);
  const auto alive = [&] { return self && pollGeneration == statsGeneration_; };
  int refusedPolls = 0;
  co_await pollUntil(clock_, {.interval = kStatsInterval, .firstDelay = kStatsInterval}, alive,
                     [&]() -> QCoro::Task<bool> {
                       co_await refreshStats();
                       if (!alive()) co_return true;
                       // Our own child reports its end; a service we adopted is only noticed
                       // missing here, and then retry may start one of our own.
                       refusedPolls = statsRefused_ && serverReady_ && !ownsServer_ ? refusedPolls + 1 : 0;
                       if (refusedPolls < kAdoptedGonePolls) co_return false;
                       ++statsGeneration_;
                       // Whatever answers on the port next proves itself again.
                       ServiceOrigin::distrust(options_.baseUrl);
                       verifiedUrl_.clear();
                       setServerReady(false);
                       setPhase(Phase::failed(kAdoptedGone));
                       co_return true;
                     });
}

QCoro::Task<> NativeEngine::refreshFDA() {
  if (!serverReady_) co_return;
  QPointer<NativeEngine> self(this);
  // The status counts whatever the HTTP status.
  const JsonReply<FullDiskAccessStatus> reply = co_await ServiceHttp::getJson<FullDiskAccessStatus>(
      ServiceHttp::endpoint(options_.baseUrl, QStringLiteral("api/macos/fda_status")), kFdaTimeout, {.anyStatus = true});
  if (!self) co_return;
  const std::optional<FullDiskAccessStatus>& status = reply.value;
  if (!status) {
    setFda(std::nullopt, std::nullopt);
    co_return;
  }
  if (status->fullDiskAccess) {
    setFda(true, kGrantedText);
    co_return;
  }
  const QStringList unreadable = status->unreadablePaths.value_or(QStringList());
  setFda(false, unreadableHint(unreadable), unreadable);
}

void NativeEngine::startScan(const QString& mode, const QString& folderPath) {
  if (!serverReady_) {
    setScanMessage(QStringLiteral("本地照片服务还没有准备好。"));
    return;
  }
  QJsonObject body;
  body.insert(QStringLiteral("scan_mode"), mode);
  body.insert(QStringLiteral("folder_path"), folderPath);
  body.insert(QStringLiteral("include_caches"), mode == QLatin1String("everything"));
  body.insert(QStringLiteral("include_disk_images"), mode == QLatin1String("full_disk"));
  sendScan(ServiceHttp::endpoint(options_.baseUrl, QStringLiteral("api/scan/start")), body, mode, folderPath);
}

QCoro::Task<> NativeEngine::sendScan(QUrl url, QJsonObject body, QString mode, QString folderPath) {
  QPointer<NativeEngine> self(this);
  const HttpReply reply = co_await ServiceHttp::postJson(url, body, options_.scanTimeout);
  if (!reply.isHttp()) {
    if (self) setScanMessage(QStringLiteral("扫描启动失败：") + reply.errorText);
    co_return;
  }
  if (reply.status != 200) {
    if (self) setScanMessage(QStringLiteral("扫描没有启动，请稍后重试。"));
    co_return;
  }
  // These go on even when the engine is gone.
  if (!folderPath.isEmpty()) NativeFileWatcher::shared().registerRoot(folderPath, mode, lastPathComponent(folderPath));
  // The task center learns of the scan before the hint makes it look.
  if (self) emit scanStarted(mode, folderPath);
  NotificationHub::shared().post(Notifications::TaskActivityHint);
  // The watcher follows the scan and reports the index as it grows.
  NativeFileWatcher::shared().followScan();
  if (!self) co_return;
  setScanMessage(QStringLiteral("扫描任务已在后台开始，可继续浏览照片。"));
  refreshStatsAfterScan();
}

QCoro::Task<> NativeEngine::refreshStatsAfterScan() { co_await refreshStats(); }

void NativeEngine::clearScanMessage() { setScanMessage(std::nullopt); }

void NativeEngine::revealUnreadableFolders() {
  if (unreadableFolders_.isEmpty()) return;
  if (options_.reveal) {
    options_.reveal(unreadableFolders_);
  } else {
    FileManager::reveal(unreadableFolders_, this, [this](const QString& failure) { emit revealFailed(failure); });
  }
}

void NativeEngine::openDataFolder() {
  FileManager::openFolder(Paths::dataDir(), this, [this](const QString& failure) { emit revealFailed(failure); });
}

void NativeEngine::revealServerLog() {
  FileManager::reveal({options_.logFile}, this, [this](const QString& failure) { emit revealFailed(failure); });
}

void NativeEngine::exportStartupDiagnostics() {
  QString phaseText;
  switch (phase_.kind()) {
    case Phase::Kind::starting:
      phaseText = QStringLiteral("starting");
      break;
    case Phase::Kind::ready:
      phaseText = QStringLiteral("ready");
      break;
    case Phase::Kind::failed:
      phaseText = phase_.message();
      break;
  }
  emit startupDiagnosticsRequested(phaseText, serverReady_, serverExitCode_);
}

void NativeEngine::setPhase(Phase phase) {
  if (phase_ == phase) return;
  phase_ = std::move(phase);
  emit phaseChanged();
}

void NativeEngine::setServerReady(bool ready) {
  if (serverReady_ == ready) return;
  serverReady_ = ready;
  emit serverReadyChanged();
}

void NativeEngine::setScanMessage(std::optional<QString> message) {
  scanMessage_ = std::move(message);
  emit scanMessageChanged();
}

void NativeEngine::setFda(std::optional<bool> granted, std::optional<QString> hint, QStringList unreadable) {
  fdaGranted_ = granted;
  unreadableFolders_ = std::move(unreadable);
  emit fdaGrantedChanged();
  if (hint && *hint != fdaHint_) {
    fdaHint_ = *hint;
    emit fdaHintChanged();
  }
}
