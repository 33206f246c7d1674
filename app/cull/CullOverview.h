/*
 * Plain value types for the list of sessions and the folders suggested for new ones. Each type's
 * fields() names its members to a visitor, so a single list of keys serves any visitor offering
 * required() and optional(). The two row types also compare member by member and hash to match,
 * while CullOverview only bundles them.
 */
#pragma once

#include <QHashFunctions>
#include <QString>

#include <algorithm>
#include <optional>
#include <vector>

// One session in the overview list.
struct CullSessionSummary {
  QString id;
  QString name;
  QString folderPath;
  QString date;
  std::optional<QString> createdAt;
  std::optional<QString> updatedAt;
  QString status;
  // Counts start at 0, so a summary nobody has filled reports a progress of 0.
  qint64 photoCount = 0;
  qint64 rawCount = 0;
  qint64 groupCount = 0;
  qint64 reviewed = 0;
  qint64 picked = 0;
  qint64 rejected = 0;
  std::optional<QString> coverPath;
  std::optional<QString> handoffAt;

  template <class F>
  void fields(F& f) {
    // A key and its member must stay paired here, and a std::optional member goes through
    // optional() so that it may be absent.
    f.required("id", id);
    f.required("name", name);
    f.required("folderPath", folderPath);
    f.required("date", date);
    f.optional("createdAt", createdAt);
    f.optional("updatedAt", updatedAt);
    f.required("status", status);
    f.required("photoCount", photoCount);
    f.required("rawCount", rawCount);
    f.required("groupCount", groupCount);
    f.required("reviewed", reviewed);
    f.required("picked", picked);
    f.required("rejected", rejected);
    f.optional("coverPath", coverPath);
    f.optional("handoffAt", handoffAt);
  }

  // A fraction for a progress bar, at most 1.
  double progress() const {
    // 30 reviewed of 120 gives 0.25. The divisor is at least 1, so an empty session does not
    // divide by zero, and a reviewed count above photoCount stops at 1.
    return std::min(static_cast<double>(reviewed) / static_cast<double>(std::max<qint64>(photoCount, 1)), 1.0);
  }
  // Only the exact status text counts; handoffAt is not consulted.
  bool isHandedOff() const { return status == QLatin1String("handoff"); }

  // Compares every member, so one changed count makes two summaries of the same session unequal.
  bool operator==(const CullSessionSummary&) const = default;
};

// A shooting folder offered for a new session.
struct CullFolderSuggestion {
  QString folderPath;
  QString name;
  qint64 count = 0;
  qint64 rawCount = 0;
  QString latest;  // capture time of the newest photo, camera form
  std::optional<QString> coverPath;

  template <class F>
  void fields(F& f) {
    f.required("folderPath", folderPath);
    f.required("name", name);
    f.required("count", count);
    f.required("rawCount", rawCount);
    f.required("latest", latest);
    f.optional("coverPath", coverPath);
  }

  // The folder path doubles as the identity, so two suggestions for one folder would share an id.
  const QString& id() const { return folderPath; }
  bool operator==(const CullFolderSuggestion&) const = default;
};

// The reply of the overview request.
struct CullOverview {
  std::vector<CullSessionSummary> sessions;
  std::vector<CullFolderSuggestion> suggestedFolders;
  std::optional<QString> dataDir;
  std::optional<QString> generatedAt;

  template <class F>
  void fields(F& f) {
    f.required("sessions", sessions);
    f.required("suggestedFolders", suggestedFolders);
    f.optional("dataDir", dataDir);
    f.optional("generatedAt", generatedAt);
  }
};

// An absent optional hashes like an empty string although == tells them apart. That costs a
// collision at worst, since equal summaries still hash equally. A member left out of == must be
// left out here too.
inline size_t qHash(const CullSessionSummary& s, size_t seed = 0) {
  return qHashMulti(seed, s.id, s.name, s.folderPath, s.date, s.createdAt.value_or(QString()),
                    s.updatedAt.value_or(QString()), s.status, s.photoCount, s.rawCount, s.groupCount, s.reviewed,
                    s.picked, s.rejected, s.coverPath.value_or(QString()), s.handoffAt.value_or(QString()));
}

// Follows the same rule as the summary's hash: only members that == compares may enter.
inline size_t qHash(const CullFolderSuggestion& s, size_t seed = 0) {
  return qHashMulti(seed, s.folderPath, s.name, s.count, s.rawCount, s.latest, s.coverPath.value_or(QString()));
}
