/*
 * Turns a JSON file into a set of faults, answers whether those faults concern given file names,
 * and writes such a set back under the same keys. current() finds the file, lets read() parse it
 * and drops a plan that would do nothing, so a caller holding a plan has some fault to apply. An
 * error travels as text, built in write() and taken apart by errorFromText().
 */
#include "FaultPlan.h"

#include "LibraryLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace photolib {

// blockName and failError do not count: they only narrow or describe the other faults and cause
// nothing alone.
bool FaultPlan::isEmpty() const {
  return failName.isEmpty() && delayMs <= 0 && !diskFull && !crashBeforeCommit && !crashAfterCommit;
}

namespace {
bool matches(const QString& wildcard, const QString& name) {
  const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(wildcard),
                                   QRegularExpression::CaseInsensitiveOption);
  return pattern.match(name).hasMatch();
}
}  // namespace

bool FaultPlan::failsName(const QString& originalFilename) const {
  return !failName.isEmpty() && matches(failName, originalFilename);
}

// Without a blockName even a block that adds no resources is hit; with one, an empty list matches
// nothing.
bool FaultPlan::hitsBlock(const QStringList& originalFilenames) const {
  if (blockName.isEmpty()) return true;
  return std::any_of(originalFilenames.begin(), originalFilenames.end(),
                     [this](const QString& name) { return matches(blockName, name); });
}

std::optional<PlatformError> FaultPlan::errorFromText(const QString& text) {
  // Splitting at the last colon lets a domain contain colons: "A:B:7" gives the domain "A:B" and
  // the code 7. A missing colon (-1) and an empty domain (0) are both refused.
  const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
  if (colon <= 0) return std::nullopt;
  bool ok = false;
  const qint64 code = text.mid(colon + 1).toLongLong(&ok);
  if (!ok) return std::nullopt;
  const QString domain = text.left(colon);
  if (domain == PlatformError::PhotosDomain) return PlatformError::photos(code);
  if (domain == PlatformError::CocoaDomain) return PlatformError::cocoa(code);
  if (domain == PlatformError::PosixDomain) return PlatformError::posix(static_cast<int>(code));
  return PlatformError::generic(domain, code);
}

std::optional<FaultPlan> FaultPlan::current() {
  const QString path = LibraryLocation::faultFile();
  if (path.isEmpty() || !QFileInfo::exists(path)) return std::nullopt;
  auto plan = read(path);
  if (plan && plan->isEmpty()) return std::nullopt;
  return plan;
}

std::optional<FaultPlan> FaultPlan::read(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return std::nullopt;
  }
  QJsonParseError parse{};
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
  if (!document.isObject()) {
    if (error) *error = parse.errorString();
    return std::nullopt;
  }
  const QJsonObject object = document.object();
  FaultPlan plan;
  plan.failName = object.value(QStringLiteral("failName")).toString();
  // Without a string here failError keeps its default; a string that does not parse rejects the
  // whole plan.
  if (const QJsonValue text = object.value(QStringLiteral("error")); text.isString()) {
    const auto parsed = errorFromText(text.toString());
    if (!parsed) {
      if (error) *error = QStringLiteral("error is not DOMAIN:CODE");
      return std::nullopt;
    }
    plan.failError = *parsed;
  }
  plan.delayMs = object.value(QStringLiteral("delayMs")).toInt();
  plan.diskFull = object.value(QStringLiteral("diskFull")).toBool();
  plan.crashBeforeCommit = object.value(QStringLiteral("crashBeforeCommit")).toBool();
  plan.crashAfterCommit = object.value(QStringLiteral("crashAfterCommit")).toBool();
  plan.blockName = object.value(QStringLiteral("blockName")).toString();
  return plan;
}

bool FaultPlan::write(const QString& path, QString* error) const {
  QJsonObject object{
      {QStringLiteral("failName"), failName},
      {QStringLiteral("error"), QStringLiteral("%1:%2").arg(failError.domain).arg(failError.code)},
      {QStringLiteral("delayMs"), delayMs},
      {QStringLiteral("diskFull"), diskFull},
      {QStringLiteral("crashBeforeCommit"), crashBeforeCommit},
      {QStringLiteral("crashAfterCommit"), crashAfterCommit},
      {QStringLiteral("blockName"), blockName},
  };
  // QSaveFile does not make missing folders. If this fails, opening the file below fails and
  // reports it.
  QDir().mkpath(QFileInfo(path).absolutePath());
  // The text goes to a temporary file that replaces the old one at commit(), so a process reading
  // the plan meanwhile sees either the old or the new one whole.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(object).toJson()) < 0 || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace photolib
