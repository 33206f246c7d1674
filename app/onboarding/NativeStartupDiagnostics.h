#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// The startup diagnostics file the user can save and send when the program will not start:
// system and program facts, whether the installed files are intact, and the core service's
// startup state. Thirteen members, written pretty with sorted keys.
class NativeStartupDiagnostics {
 public:
  static inline const QString kFileName = QStringLiteral("Orvane-startup-diagnostics.json");

  // Opens the save panel and returns at once; when the user confirms, gathers the facts,
  // checks the installed files off the GUI thread, writes the file atomically and shows it in
  // the file manager (or says it could not be saved).
  static void exportReport(const QString& phase, bool serverReady, std::optional<int> exitCode);

  // Every member but "strict_signature_valid"; the program's files are looked for under
  // `installRoot`.
  static QJsonObject facts(const QString& phase, bool serverReady, std::optional<int> exitCode,
                           const QDateTime& createdAt, const QString& installRoot, const QString& homeFolder);
  // The facts with the integrity check of `installRoot` added, as the file's bytes. Blocks.
  static QByteArray completeReport(QJsonObject facts, const QString& installRoot);
  // The whole report for the tree at `installRoot`, gathered, checked and written; an error
  // text when it could not be written.
  static QCoro::Task<std::optional<QString>> save(QString path, QJsonObject facts, QString installRoot);
  // What shows the written file: the file manager's reveal unless replaced (tests); an empty
  // function restores it.
  static void setReveal(std::function<void(const QString& path)> reveal);
  // The state text with the home folder written "~", wherever it appears as a whole path.
  static QString maskingHome(const QString& text, const QString& homeFolder);
};
