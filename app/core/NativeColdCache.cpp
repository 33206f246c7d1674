#include "NativeColdCache.h"

#include "Json.h"
#include "Paths.h"
#include "ServiceHttp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <type_traits>

#include <qcoro/qcorofuture.h>

namespace {

constexpr auto kRevisionTimeout = std::chrono::seconds(8);
constexpr int kRevisionsKept = 3;
// Saves run behind loads: a load is waited on by a view.
constexpr int kUtilityPriority = 0;
constexpr int kUserInitiatedPriority = 1;

// Runs fn on the shared thread pool; the future carries its result back.
template <class Fn>
auto runOnPool(Fn fn, int priority) {
  using Result = std::invoke_result_t<Fn>;
  auto promise = std::make_shared<QPromise<Result>>();
  QFuture<Result> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start(
      [promise, fn = std::move(fn)]() mutable {
        if constexpr (std::is_void_v<Result>) {
          fn();
        } else {
          promise->addResult(fn());
        }
        promise->finish();
      },
      priority);
  return future;
}

QString revisionFileName(qint64 revision) { return QStringLiteral("rev_%1.json").arg(revision); }

struct RevisionFile {
  QString path;
  qint64 revision = 0;
};

// The slot's revision files, highest first. Hidden files (saves in progress) are not
// listed; a name whose number does not parse sorts below every real revision.
std::vector<RevisionFile> revisionFiles(const QString& slot) {
  std::vector<RevisionFile> files;
  const QFileInfoList entries = QDir(slot).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& entry : entries) {
    const QString name = entry.fileName();
    if (!name.startsWith(QLatin1String("rev_")) || entry.suffix() != QLatin1String("json")) continue;
    const QString digits = name.mid(4, name.size() - 4 - 5);
    bool ok = false;
    const qint64 revision = digits.toLongLong(&ok);
    files.push_back({entry.filePath(), ok ? revision : 0});
  }
  std::stable_sort(files.begin(), files.end(),
                   [](const RevisionFile& a, const RevisionFile& b) { return a.revision > b.revision; });
  return files;
}

std::optional<ColdCacheEnvelope> readEnvelope(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return ColdCacheEnvelope::fromFileBytes(file.readAll());
}

void saveNow(const QString& slot, const ColdCacheEnvelope& envelope) {
  if (!QDir().mkpath(slot)) return;
  const QString target = slot + QLatin1Char('/') + revisionFileName(envelope.dbRevision);
  // A hidden name of its own per save, so two saves of one slot never share a file.
  const QString temporary = slot + QStringLiteral("/.rev_%1_%2.tmp")
                                       .arg(envelope.dbRevision)
                                       .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper());
  QSaveFile file(temporary);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(envelope.toFileBytes());
  if (!file.commit()) return;
  // rename(2) replaces an existing revision file in one step.
  std::error_code error;
  std::filesystem::rename(QFile::encodeName(temporary).toStdString(), QFile::encodeName(target).toStdString(), error);
  if (error) return;

  const std::vector<RevisionFile> files = revisionFiles(slot);
  for (size_t i = kRevisionsKept; i < files.size(); ++i) QFile::remove(files[i].path);
}

std::optional<ColdCacheEnvelope> loadNow(const QString& slot, std::optional<qint64> preferredRevision) {
  if (!QFileInfo::exists(slot)) return std::nullopt;
  if (preferredRevision && *preferredRevision > 0) {
    if (auto envelope = readEnvelope(slot + QLatin1Char('/') + revisionFileName(*preferredRevision))) return envelope;
  }
  for (const RevisionFile& file : revisionFiles(slot)) {
    if (auto envelope = readEnvelope(file.path)) return envelope;
  }
  return std::nullopt;
}

}  // namespace

QString NativeColdCache::rootPath() { return Paths::coldCacheDir(); }

QString NativeColdCache::sanitize(const QString& name) {
  // Letters, marks and digits of any script stay, as do '-' and '_'; anything else (a
  // separator, a dot, a space) becomes '_', so a name can never leave its folder.
  QString out;
  out.reserve(name.size());
  for (const char32_t c : name.toUcs4()) {
    if (QChar::isLetterOrNumber(c) || QChar::isMark(c) || c == U'-' || c == U'_') {
      out += QString::fromUcs4(&c, 1);
    } else {
      out += QLatin1Char('_');
    }
  }
  return out;
}

QString NativeColdCache::slotPath(const QString& module, const QString& filterKey) {
  return rootPath() + QLatin1Char('/') + sanitize(module) + QLatin1Char('/') + sanitize(filterKey);
}

bool NativeColdCache::hasEntry(const QString& module, const QString& filterKey) {
  return !revisionFiles(slotPath(module, filterKey)).empty();
}

QCoro::Task<> NativeColdCache::save(QString module, qint64 dbRevision, QString filterKey, QByteArray rawJSON) {
  if (dbRevision <= 0 || rawJSON.isEmpty()) co_return;
  ColdCacheEnvelope envelope{dbRevision, filterKey, QDateTime::currentDateTimeUtc(), std::move(rawJSON)};
  const QString slot = slotPath(module, filterKey);
  // The future is named before the co_await: GCC 12 destroys temporaries of a co_await
  // operand twice.
  QFuture<void> done = runOnPool([slot, envelope = std::move(envelope)] { saveNow(slot, envelope); }, kUtilityPriority);
  co_await done;
}

QCoro::Task<std::optional<ColdCacheEnvelope>> NativeColdCache::loadLatest(QString module, QString filterKey,
                                                                          std::optional<qint64> preferredRevision) {
  const QString slot = slotPath(module, filterKey);
  QFuture<std::optional<ColdCacheEnvelope>> loaded =
      runOnPool([slot, preferredRevision] { return loadNow(slot, preferredRevision); }, kUserInitiatedPriority);
  co_return co_await loaded;
}

QCoro::Task<std::optional<qint64>> NativeColdCache::fetchCurrentRevision(QUrl baseUrl) {
  // Arguments are built before the co_await (see save()).
  const QUrl url = ServiceHttp::endpoint(baseUrl, QStringLiteral("api/cache/revision-state"));
  const auto reply = co_await ServiceHttp::getJson<CacheRevisionStatePayload>(url, kRevisionTimeout);
  if (!reply.value) co_return std::nullopt;
  co_return reply.value->dbRevision;
}

QCoro::Task<NativeColdCache::GuardVerdict> NativeColdCache::verifyRevisionGuard(QUrl baseUrl, qint64 expectedRevision) {
  const QUrl url = ServiceHttp::endpoint(baseUrl, QStringLiteral("api/cache/revision-guard"));
  QJsonObject body;
  body.insert(QStringLiteral("expected_db_revision"), expectedRevision);
  const auto reply = co_await ServiceHttp::postJson<CacheRevisionGuardPayload>(url, body, kRevisionTimeout);
  if (!reply.value) co_return GuardVerdict{};
  co_return GuardVerdict{reply.value->ok, reply.value->currentDbRevision};
}
