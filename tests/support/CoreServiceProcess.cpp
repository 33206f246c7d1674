#include "CoreServiceProcess.h"

#include "core/Paths.h"
#include "core/ServiceHttp.h"
#include "core/ServiceOrigin.h"

#include "EventLoop.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

CoreServiceProcess::CoreServiceProcess(QString dataDir)
    : dataDir_(dataDir.isEmpty() ? Paths::serviceDataDir() : std::move(dataDir)) {
  process_.setProcessChannelMode(QProcess::MergedChannels);
}

CoreServiceProcess::~CoreServiceProcess() { stop(); }

QString CoreServiceProcess::binary() {
  const QString overridden = qEnvironmentVariable("ORVANE_CORE_BIN");
  return overridden.isEmpty() ? QStringLiteral(ORVANE_CORE_BIN_PATH) : overridden;
}

int CoreServiceProcess::freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

void CoreServiceProcess::launch(QProcess& process, const QString& dataDir, int port) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ORVANE_PORT"), QString::number(port));
  env.insert(QStringLiteral("ORVANE_CORE_DATA_DIR"), dataDir);
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(binary(), {QStringLiteral("--server-only")});
}

bool CoreServiceProcess::start() {
  // The free port can be taken in the moment before the service binds it (another test's
  // client gets it as its own end): then the service says so, and another port is tried.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (const std::optional<bool> started = startOnFreePort()) return *started;
  }
  return false;
}

std::optional<bool> CoreServiceProcess::startOnFreePort() {
  port_ = freePort();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ORVANE_HOST"), QStringLiteral("127.0.0.1"));
  env.insert(QStringLiteral("ORVANE_PORT"), QString::number(port_));
  env.insert(QStringLiteral("ORVANE_CORE_DATA_DIR"), dataDir_);
  process_.setProcessEnvironment(env);
  process_.start(binary(), {QStringLiteral("--server-only")});
  if (!process_.waitForStarted(5000)) return false;
  // Loading the service's libraries alone takes seconds on a busy machine.
  QDeadlineTimer deadline(30000);
  while (!deadline.hasExpired()) {
    process_.waitForReadyRead(25);
    // Only the service's own word says it holds the port: a connection alone can reach another
    // test's server that held the same free port for a moment while this one was loading.
    if (process_.peek(process_.bytesAvailable()).contains("orvane-core listening on")) {
      QTcpSocket socket;
      socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port_));
      if (socket.waitForConnected(100)) {
        // Our own build's service: tests' clients send it the token without an engine's proof.
        ServiceOrigin::trust(baseUrl());
        return true;
      }
    }
    if (process_.state() != QProcess::Running) {
      process_.waitForFinished(1000);
      if (process_.peek(process_.bytesAvailable()).contains("is already in use")) return std::nullopt;
      return false;
    }
  }
  return false;
}

void CoreServiceProcess::stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(2000);
  }
}

QUrl CoreServiceProcess::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_)); }

QByteArray CoreServiceProcess::token() const {
  QFile file(dataDir_ + QStringLiteral("/access-token"));
  return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

int CoreServiceProcess::openConnections() const {
  int open = 0;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    QFile file(QString::fromLatin1(table));
    if (!file.open(QIODevice::ReadOnly)) continue;
    file.readLine();  // the header
    while (!file.atEnd()) {
      // "sl local_address rem_address st …", addresses as HEX:PORT, st 01 for established.
      const QList<QByteArray> fields = file.readLine().simplified().split(' ');
      if (fields.size() < 4 || fields[3] != "01") continue;
      const QByteArray local = fields[1];
      bool ok = false;
      if (local.mid(local.lastIndexOf(':') + 1).toInt(&ok, 16) == port_ && ok) ++open;
    }
  }
  return open;
}

QString CoreServiceProcess::output() const { return QString::fromUtf8(const_cast<QProcess&>(process_).readAll()); }

bool CoreServiceProcess::scanFolder(const QString& folder) {
  using namespace std::chrono_literals;
  const QJsonObject body{{"scan_mode", "custom"}, {"folder_path", folder}, {"include_caches", false},
                         {"include_disk_images", false}};
  if (await(ServiceHttp::postJson(ServiceHttp::endpoint(baseUrl(), "api/scan/start"), body, 12s)).status != 200) {
    return false;
  }
  return runUntil(
      [&] {
        const HttpReply reply = await(ServiceHttp::get(ServiceHttp::endpoint(baseUrl(), "api/gallery/progress"), 3s));
        return reply.status == 200 && !QJsonDocument::fromJson(reply.body).object().value("scanning").toBool();
      },
      60s);
}

FreshCoreService::FreshCoreService() { QDir(dataDir()).removeRecursively(); }

FreshCoreService::~FreshCoreService() {
  stop();
  QDir(dataDir()).removeRecursively();
}
