#pragma once

#include <QProcess>
#include <QString>
#include <QUrl>

#include <optional>

// A real orvane-core on a free loopback port with a data folder of its own, for service
// and end-to-end tests: the build's own binary, or ORVANE_CORE_BIN when set.
class CoreServiceProcess {
 public:
  // dataDir empty: the test environment's service folder (where clients find the token).
  explicit CoreServiceProcess(QString dataDir = {});
  ~CoreServiceProcess();

  // Starts and waits until the service answers; false when it did not.
  bool start();
  void stop();
  bool isRunning() const { return process_.state() == QProcess::Running; }
  qint64 processId() const { return process_.processId(); }
  // SIGTERM, as the application stops it; waitForStopped says whether it ended in time.
  void terminate() { process_.terminate(); }
  bool waitForStopped(int milliseconds) { return process_.waitForFinished(milliseconds); }
  // Once stopped: its exit code, 0 for a stop of its own.
  int exitCode() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }

  int port() const { return port_; }
  QUrl baseUrl() const;
  QString dataDir() const { return dataDir_; }
  QByteArray token() const;
  QString output() const;
  // Connections the kernel holds open to the service's port (accepted or waiting to be): how a
  // test knows its clients have reached the service, rather than giving them a while.
  int openConnections() const;
  // Indexes a folder with a custom scan and waits until the scan is over; false when it did
  // not start or end in time.
  bool scanFolder(const QString& folder);

  static QString binary();
  static int freePort();
  // Starts another service on the port and data folder, its output merged, for tests of how
  // it refuses to start.
  static void launch(QProcess& process, const QString& dataDir, int port);

 private:
  // Nothing when the port was taken before the service could bind it.
  std::optional<bool> startOnFreePort();

  QString dataDir_;
  int port_ = 0;
  QProcess process_;
};

// A service over the clients' own data folder (so the token every ServiceHttp request carries
// fits), emptied before it starts and again when it ends: a test's library never leaks into
// the next test's.
class FreshCoreService : public CoreServiceProcess {
 public:
  FreshCoreService();
  ~FreshCoreService();
};
