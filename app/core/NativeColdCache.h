#pragma once

#include "ColdCacheEnvelope.h"

#include <QString>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

// Revision-stamped copies of core-service answers, so a workspace can show its last answer
// at once and tell whether it is still current. A module ("bursts") and a filter key
// ("library") name a slot, one folder each under Paths::coldCacheDir(); a slot keeps the
// three highest revisions after every save. All state lives in the files.
class NativeColdCache {
 public:
  // Reply records of the two revision calls.
  struct CacheRevisionStatePayload {
    qint64 dbRevision = 0;
    std::optional<qint64> changeSeq;
    template <class F>
    void fields(F& f) {
      f.required("dbRevision", dbRevision);
      f.optional("changeSeq", changeSeq);
    }
  };
  struct CacheRevisionGuardPayload {
    bool ok = false;
    qint64 expected = 0;
    qint64 currentDbRevision = 0;
    template <class F>
    void fields(F& f) {
      f.required("ok", ok);
      f.required("expected", expected);
      f.required("currentDbRevision", currentDbRevision);
    }
  };
  struct GuardVerdict {
    bool ok = false;
    qint64 current = 0;
    bool operator==(const GuardVerdict&) const = default;
  };

  // Nothing happens for a revision of 0 or less or for empty bytes. Returns when the file
  // is written and the slot pruned; failures are silent and leave earlier revisions alone.
  static QCoro::Task<> save(QString module, qint64 dbRevision, QString filterKey, QByteArray rawJSON);
  // The preferred revision when it is above 0 and readable, else the highest revision that
  // decodes; unreadable files are skipped and left in place.
  static QCoro::Task<std::optional<ColdCacheEnvelope>> loadLatest(QString module, QString filterKey,
                                                                  std::optional<qint64> preferredRevision = {});

  // Whether the slot holds a cached answer file, looked up at once (nothing is read).
  static bool hasEntry(const QString& module, const QString& filterKey);

  // The live database revision; empty on any failure.
  static QCoro::Task<std::optional<qint64>> fetchCurrentRevision(QUrl baseUrl);
  // The service's verdict on whether the revision a client acted on is still the live one,
  // passed on unchanged; (false, 0) on any failure.
  static QCoro::Task<GuardVerdict> verifyRevisionGuard(QUrl baseUrl, qint64 expectedRevision);

 private:
  static QString rootPath();
  static QString sanitize(const QString& name);
  static QString slotPath(const QString& module, const QString& filterKey);
};
