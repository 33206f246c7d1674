/*
 * Runs the service in a namespace where a small tmpfs covers its data folder, and works on that
 * folder from outside through the process's /proc entry. start() picks the port and launches the
 * process whose id dataPath() puts into each path, so client(), fillDisk() and freeDisk() depend
 * on it having run. A service counts as started once its token file exists and a request carrying
 * that token gets status 200.
 */
#include "SmallDiskService.h"

#include "CoreServiceProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <sys/statvfs.h>

SmallDiskService::SmallDiskService(QString dataDir, int megabytes) : dataDir_(std::move(dataDir)), megabytes_(megabytes) {
  process_.setProcessChannelMode(QProcess::MergedChannels);
}

// Asks the service to end and kills it after five seconds, waiting each time, since a QProcess
// should not be destroyed while its process runs.
SmallDiskService::~SmallDiskService() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(2000);
  }
}

// Tries the same unshare options on a command that does nothing. A missing unshare program gives
// false as well.
bool SmallDiskService::available() {
  QProcess probe;
  probe.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")});
  return probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

bool SmallDiskService::start() {
  // The mount point has to exist before the shell mounts over it.
  QDir().mkpath(dataDir_);
  port_ = CoreServiceProcess::freePort();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ORVANE_PORT"), QString::number(port_));
  env.insert(QStringLiteral("ORVANE_CORE_DATA_DIR"), dataDir_);
  // The environment passes through unshare and the shell to the service; the shell itself reads
  // the data folder from it.
  process_.setProcessEnvironment(env);
  // The shell mounts, then becomes the service: the same process, so its /proc root shows the disk.
  process_.start(QStringLiteral("unshare"),
                 {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                  QStringLiteral("mount -t tmpfs -o size=%1m tmpfs \"$ORVANE_CORE_DATA_DIR\" && exec \"$0\" --server-only")
                      .arg(megabytes_),
                  CoreServiceProcess::binary()});
  if (!process_.waitForStarted(5000)) return false;
  QDeadlineTimer deadline(30000);
  while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
    // client() reads the token from this file, so a request sent earlier would carry an empty one.
    if (QFile::exists(dataPath(QStringLiteral("access-token")))) {
      if (const auto res = client()->Get("/api/gallery/progress"); res && res->status == 200) return true;
    }
    QThread::msleep(25);
  }
  return false;
}

// Collects until nothing arrives for 200 ms. The text is kept in log_, so a later call returns the
// earlier output too.
QString SmallDiskService::output() {
  while (process_.waitForReadyRead(200)) log_ += process_.readAll();
  log_ += process_.readAll();
  return QString::fromUtf8(log_);
}

// With process 4321 and folder /tmp/d, "access-token" becomes /proc/4321/root/tmp/d/access-token,
// so dataDir_ must be absolute. The last two values go in with one arg() call, which keeps a "%3"
// inside the folder name from being replaced.
QString SmallDiskService::dataPath(const QString& name) const {
  return QStringLiteral("/proc/%1/root%2/%3").arg(process_.processId()).arg(dataDir_, name);
}

std::unique_ptr<httplib::Client> SmallDiskService::client() const {
  QFile tokenFile(dataPath(QStringLiteral("access-token")));
  const QByteArray token = tokenFile.open(QIODevice::ReadOnly) ? tokenFile.readAll().trimmed() : QByteArray();
  auto c = std::make_unique<httplib::Client>("127.0.0.1", port_);
  c->set_default_headers({{"X-Orvane-Token", token.toStdString()}});
  c->set_read_timeout(30, 0);
  return c;
}

// With 8 MiB free and `leave` at 1 MiB it writes 7 MiB. It appends, so a further call enlarges the
// same filler, and it writes nothing when less than `leave` is free.
bool SmallDiskService::fillDisk(qint64 leave) {
  struct statvfs disk {};
  if (::statvfs(dataPath(QString()).toUtf8().constData(), &disk) != 0) return false;
  qint64 toWrite = static_cast<qint64>(disk.f_bavail) * static_cast<qint64>(disk.f_frsize) - leave;
  QFile filler(dataPath(QStringLiteral("filler")));
  if (!filler.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
  const QByteArray block(64 * 1024, 'x');
  while (toWrite > 0) {
    const qint64 n = filler.write(block.constData(), std::min<qint64>(block.size(), toWrite));
    if (n <= 0) break;
    toWrite -= n;
  }
  return filler.flush();
}

void SmallDiskService::freeDisk() { QFile::remove(dataPath(QStringLiteral("filler"))); }
