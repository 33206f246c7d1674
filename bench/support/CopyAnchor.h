#pragma once

// The anchor of the benchmarks that write photos: `cp` of the same files onto the same disk,
// then `sync` of the copies, timed as one shell command.
#include <QProcess>
#include <QString>

#include <chrono>
#include <cstdio>

namespace bench {

// Seconds a shell command took; its errors are printed.
inline double timedShell(const QString& script) {
  const auto start = std::chrono::steady_clock::now();
  QProcess shell;
  shell.start("sh", {"-c", script});
  shell.waitForFinished(-1);
  if (shell.exitCode() != 0) std::printf("shell failed: %s\n", shell.readAllStandardError().constData());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Copies every JPEG of one folder into another (made before) and syncs the copies.
inline double copyAndSync(const QString& sources, const QString& copies) {
  return timedShell(QStringLiteral("cp -- '%1'/*.JPG '%2'/ && sync -- '%2'/*.JPG").arg(sources, copies));
}

}  // namespace bench
