#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The startup diagnostics file the user can save and send when the program will not start.
class NativeStartupDiagnostics {
 public:
  // Opens the save panel and returns at once; writes the report when the user confirms.
  static void exportReport(const QString& phase, bool serverReady, std::optional<int> exitCode);
  // The report: system and program facts, "startup_state", "service_ready", "service_exit_code".
  static QJsonObject report(const QString& phase, bool serverReady, std::optional<int> exitCode);
  // Writes the report; false when the file cannot be written.
  static bool write(const QString& path, const QJsonObject& report);
};
