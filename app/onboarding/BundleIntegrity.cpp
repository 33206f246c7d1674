#include "BundleIntegrity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

bool BundleIntegrity::verify(const QString& installRoot, std::chrono::milliseconds limit, const QString& tool) {
  const QString manifest = QDir(installRoot).filePath(kManifest);
  if (installRoot.isEmpty() || !QFileInfo(manifest).isFile()) return false;
  QProcess check;
  check.setProgram(tool);
  check.setArguments({QStringLiteral("--check"), QStringLiteral("--strict"), QStringLiteral("--quiet"), manifest});
  // The manifest names files relative to the tree's root.
  check.setWorkingDirectory(installRoot);
  check.setStandardOutputFile(QProcess::nullDevice());
  check.setStandardErrorFile(QProcess::nullDevice());
  check.start();
  if (!check.waitForStarted()) return false;
  if (!check.waitForFinished(int(limit.count()))) {
    check.kill();
    check.waitForFinished(1000);
    return false;
  }
  return check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0;
}

QString BundleIntegrity::runningInstallRoot() {
  const QString dir = QCoreApplication::applicationDirPath();
  return dir.isEmpty() ? QString() : QDir::cleanPath(dir + QStringLiteral("/.."));
}
