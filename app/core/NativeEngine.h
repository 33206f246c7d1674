#pragma once

#include "core/Clock.h"
#include "core/NativeStats.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class ListeningSockets;

// Makes the local core service available: adopts this user's own service when it already
// answers on the loopback port (proved before the token goes there), or launches orvane-core
// as a child (on another port when a stranger holds ours), supervises it and stops it at quit. Once the
// service is ready it keeps the library totals fresh and starts scans.
class NativeEngine : public QObject {
  Q_OBJECT
  Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
  Q_PROPERTY(NativeStats stats READ stats NOTIFY statsChanged)
  Q_PROPERTY(bool serverReady READ serverReady NOTIFY serverReadyChanged)
  Q_PROPERTY(QString fdaHint READ fdaHint NOTIFY fdaHintChanged)
  Q_PROPERTY(QString scanMessage READ scanMessageText NOTIFY scanMessageChanged)

 public:
  class Phase {
   public:
    enum class Kind { starting, ready, failed };
    static Phase starting() { return Phase(Kind::starting, {}); }
    static Phase ready() { return Phase(Kind::ready, {}); }
    static Phase failed(QString message) { return Phase(Kind::failed, std::move(message)); }
    Phase() = default;

    Kind kind() const { return kind_; }
    const QString& message() const { return message_; }  // the failure message
    bool isReady() const { return kind_ == Kind::ready; }
    bool isFailed() const { return kind_ == Kind::failed; }
    bool operator==(const Phase&) const = default;

   private:
    Phase(Kind kind, QString message) : kind_(kind), message_(std::move(message)) {}
    Kind kind_ = Kind::starting;
    QString message_;
  };

  struct Options {
    QUrl baseUrl;          // the service's address
    QString resourcesDir;  // holds the service executable; empty when there is none
    QString logFile;       // the service log, appended by every launch
    Clock* clock = nullptr;
    // Who owns the listening sockets; the kernel's tables when null.
    const ListeningSockets* sockets = nullptr;
    // Shows folders in the file manager; the desktop's when empty.
    std::function<void(const QStringList&)> reveal;
    // How long the service may take to say a scan has started.
    std::chrono::milliseconds scanTimeout = std::chrono::seconds(12);
  };

  static NativeEngine& shared();
  static Options defaultOptions();
  explicit NativeEngine(Options options, QObject* parent = nullptr);
  ~NativeEngine() override;

  // Texts shown by the views: every folder of the library can be read, or not.
  static const QString kNotGrantedText;
  static const QString kGrantedText;
  // The hint naming the folders that cannot be read (kNotGrantedText when none is named).
  static QString unreadableHint(const QStringList& folders);

  void start();
  void retry();
  void shutdown();

  QCoro::Task<> refreshStats();
  void startStatsPolling();
  QCoro::Task<> refreshFDA();
  void startScan(const QString& mode, const QString& folderPath);
  void clearScanMessage();
  // Shows the library's folders that cannot be read in the file manager, where their
  // permissions are changed; nothing while none is known.
  void revealUnreadableFolders();
  void openDataFolder();
  void revealServerLog();
  // Asks for the startup diagnostics to be saved (startupDiagnosticsRequested).
  void exportStartupDiagnostics();

  const Phase& phase() const { return phase_; }
  const NativeStats& stats() const { return stats_; }
  std::optional<bool> fdaGranted() const { return fdaGranted_; }
  const QString& fdaHint() const { return fdaHint_; }
  // The library's folders the service reported it cannot read (empty while all can, or unknown).
  const QStringList& unreadableFolders() const { return unreadableFolders_; }
  const std::optional<QString>& scanMessage() const { return scanMessage_; }
  QString scanMessageText() const { return scanMessage_.value_or(QString()); }
  bool serverReady() const { return serverReady_; }
  const QUrl& baseURL() const { return options_.baseUrl; }
  const QString& serverLogPath() const { return options_.logFile; }
  std::optional<int> serverExitCode() const { return serverExitCode_; }
  bool ownsServer() const { return ownsServer_; }
  // The running child's process id, 0 when the engine has none.
  qint64 serverProcessId() const;

 signals:
  void phaseChanged();
  void statsChanged();
  void fdaGrantedChanged();
  void fdaHintChanged();
  void scanMessageChanged();
  void serverReadyChanged();
  // The service accepted a scan; the task center remembers it for its retry.
  void scanStarted(const QString& mode, const QString& folderPath);
  // The user asked for the startup diagnostics; phase is "starting", "ready" or the failure.
  void startupDiagnosticsRequested(const QString& phase, bool serverReady, std::optional<int> exitCode);
  // A folder or file the user asked to see could not be shown; the sentence says why.
  void revealFailed(const QString& failure);

 private:
  QCoro::Task<> boot(quint64 generation);
  QCoro::Task<bool> probeServer();
  // Points the engine at a free loopback port, for a child of our own.
  void moveToFreePort();
  void appendToLog(const QString& line);
  bool launchServerProcess();
  void childFinished(quint64 launchId, int exitStatus);
  QCoro::Task<> becomeReady();
  QCoro::Task<> statsPollingLoop(quint64 pollGeneration);
  QCoro::Task<> sendScan(QUrl url, QJsonObject body, QString mode, QString folderPath);
  QCoro::Task<> refreshStatsAfterScan();

  void setPhase(Phase phase);
  void setServerReady(bool ready);
  void setScanMessage(std::optional<QString> message);
  void setFda(std::optional<bool> granted, std::optional<QString> hint, QStringList unreadable = {});

  Options options_;
  Clock& clock_;
  Phase phase_;
  NativeStats stats_;
  std::optional<bool> fdaGranted_ = false;
  QString fdaHint_;
  QStringList unreadableFolders_;
  std::optional<QString> scanMessage_;
  bool serverReady_ = false;

  QProcess* serverProcess_ = nullptr;
  quint64 serverLaunchId_ = 0;
  quint64 launchCounter_ = 0;
  bool ownsServer_ = false;
  QUrl verifiedUrl_;  // where this user's service proved itself during this boot
  bool started_ = false;
  quint64 bootGeneration_ = 0;
  quint64 statsGeneration_ = 0;
  bool statsRefused_ = false;  // the last statistics request found no service listening
  std::optional<int> serverExitCode_;
};

Q_DECLARE_METATYPE(NativeEngine::Phase)
