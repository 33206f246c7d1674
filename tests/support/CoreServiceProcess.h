#pragma once

#include <QProcess>
#include <QString>
#include <QUrl>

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

  int port() const { return port_; }
  QUrl baseUrl() const;
  QString dataDir() const { return dataDir_; }
  QByteArray token() const;
  QString output() const;
  // Indexes a folder with a custom scan and waits until the scan is over; false when it did
  // not start or end in time.
  bool scanFolder(const QString& folder);

  static QString binary();
  static int freePort();

 private:
  QString dataDir_;
  int port_ = 0;
  QProcess process_;
};
