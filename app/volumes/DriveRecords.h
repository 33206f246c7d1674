#pragma once

#include "core/Json.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

// What the core service says about the user's volumes (api/drives/*), and the values the
// drives page derives from it.

// The role a user gives a volume; the raw values are the wire words.
enum class DriveRole { unassigned, work, archiveBackup };

namespace DriveRoles {
inline constexpr std::array allCases{DriveRole::unassigned, DriveRole::work, DriveRole::archiveBackup};
QString rawValue(DriveRole role);
std::optional<DriveRole> fromRaw(const QString& raw);
QString title(DriveRole role);
}  // namespace DriveRoles

// A role word this version does not know reads as unassigned: one newer word must not make
// the whole overview unreadable.
template <>
struct json::Codec<DriveRole> {
  static bool decode(const QJsonValue& v, DriveRole& out, Keys) {
    if (!v.isString()) return false;
    out = DriveRoles::fromRaw(v.toString()).value_or(DriveRole::unassigned);
    return true;
  }
  static QJsonValue encode(DriveRole v, Keys) { return DriveRoles::rawValue(v); }
};

struct DriveSummary {
  std::optional<qint64> connectedIndexMatchGroups;
  std::optional<qint64> historyOnlyMatchGroups;
  std::optional<qint64> localIndexHashGroups;
  qint64 mountedVolumes = 0;
  qint64 totalVolumes = 0;
  qint64 indexedPhotos = 0;
  qint64 hashedPhotos = 0;
  qint64 unhashedPhotos = 0;
  double hashCoverage = 0;
  qint64 hashedGroups = 0;
  qint64 protectedGroups = 0;
  qint64 localOnlyGroups = 0;
  qint64 externalOnlyGroups = 0;
  double protectedRatio = 0;
  qint64 protectedBytes = 0;
  qint64 localOnlyBytes = 0;
  qint64 crossDeviceDuplicateFiles = 0;
  qint64 crossDeviceDuplicateBytes = 0;

  static DriveSummary empty() { return {}; }
  // Local content groups matched on a connected volume, of all local groups; not clamped.
  double connectedIndexMatchRatio() const;

  template <class F>
  void fields(F& f) {
    f.optional("connectedIndexMatchGroups", connectedIndexMatchGroups);
    f.optional("historyOnlyMatchGroups", historyOnlyMatchGroups);
    f.optional("localIndexHashGroups", localIndexHashGroups);
    f.required("mountedVolumes", mountedVolumes);
    f.required("totalVolumes", totalVolumes);
    f.required("indexedPhotos", indexedPhotos);
    f.required("hashedPhotos", hashedPhotos);
    f.required("unhashedPhotos", unhashedPhotos);
    f.required("hashCoverage", hashCoverage);
    f.required("hashedGroups", hashedGroups);
    f.required("protectedGroups", protectedGroups);
    f.required("localOnlyGroups", localOnlyGroups);
    f.required("externalOnlyGroups", externalOnlyGroups);
    f.required("protectedRatio", protectedRatio);
    f.required("protectedBytes", protectedBytes);
    f.required("localOnlyBytes", localOnlyBytes);
    f.required("crossDeviceDuplicateFiles", crossDeviceDuplicateFiles);
    f.required("crossDeviceDuplicateBytes", crossDeviceDuplicateBytes);
  }
  bool operator==(const DriveSummary&) const = default;
};

struct DriveVolume {
  QString id;
  QString name;
  QString mountPath;
  QString status;
  std::optional<QString> volumeUuid;
  std::optional<bool> roleEditable;
  std::optional<DriveRole> role;
  QString format;
  QString bus;
  bool ejectable = false;
  qint64 totalBytes = 0;
  qint64 freeBytes = 0;
  qint64 usedBytes = 0;
  qint64 indexedPhotos = 0;
  qint64 indexedBytes = 0;
  qint64 uniqueGroups = 0;
  qint64 protectedGroups = 0;
  QString lastIndexed;
  QString samplePath;
  QString sourceLabel;

  bool isConnected() const { return status == QLatin1String("connected"); }
  bool isSavedRole() const { return status == QLatin1String("saved_role"); }
  double freeRatio() const;
  double usedRatio() const { return 1.0 - freeRatio(); }
  QString subtitle() const;
  DriveRole roleInForce() const { return role.value_or(DriveRole::unassigned); }

  template <class F>
  void fields(F& f) {
    f.required("id", id);
    f.required("name", name);
    f.required("mountPath", mountPath);
    f.required("status", status);
    f.optional("volumeUuid", volumeUuid);
    f.optional("roleEditable", roleEditable);
    f.optional("role", role);
    f.required("format", format);
    f.required("bus", bus);
    f.required("ejectable", ejectable);
    f.required("totalBytes", totalBytes);
    f.required("freeBytes", freeBytes);
    f.required("usedBytes", usedBytes);
    f.required("indexedPhotos", indexedPhotos);
    f.required("indexedBytes", indexedBytes);
    f.required("uniqueGroups", uniqueGroups);
    f.required("protectedGroups", protectedGroups);
    f.required("lastIndexed", lastIndexed);
    f.required("samplePath", samplePath);
    f.required("sourceLabel", sourceLabel);
  }
  bool operator==(const DriveVolume&) const = default;
};

struct DriveFolderRisk {
  QString path;
  QString name;
  qint64 photos = 0;
  qint64 bytes = 0;
  QString samplePath;

  template <class F>
  void fields(F& f) {
    f.required("path", path);
    f.required("name", name);
    f.required("photos", photos);
    f.required("bytes", bytes);
    f.required("samplePath", samplePath);
  }
  bool operator==(const DriveFolderRisk&) const = default;
};

struct DriveOverview {
  QString generatedAt;
  DriveSummary summary;
  std::vector<DriveVolume> volumes;
  std::optional<QString> roleError;
  std::vector<DriveFolderRisk> atRiskFolders;

  template <class F>
  void fields(F& f) {
    f.required("generatedAt", generatedAt);
    f.required("summary", summary);
    f.required("volumes", volumes);
    f.optional("roleError", roleError);
    f.required("atRiskFolders", atRiskFolders);
  }
};

struct DriveRoleResponse {
  DriveRole role = DriveRole::unassigned;
  template <class F>
  void fields(F& f) {
    f.required("role", role);
  }
};

struct DriveScanJob {
  std::optional<QString> state;
  std::optional<QString> phase;
  std::optional<QString> message;
  template <class F>
  void fields(F& f) {
    f.optional("state", state);
    f.optional("phase", phase);
    f.optional("message", message);
  }
};

struct DriveScanStart {
  bool success = false;
  DriveScanJob job;
  template <class F>
  void fields(F& f) {
    f.required("success", success);
    f.required("job", job);
  }
};

struct DriveScanStatus {
  QString state;
  QString phase;
  QString message;
  std::optional<double> percent;
  std::optional<qint64> discovered;
  std::optional<qint64> total;
  std::optional<qint64> processed;
  std::optional<qint64> newIndexed;

  // "done", "stopped" and "error" end a scan; every other state means it runs.
  bool isFinal() const;
  template <class F>
  void fields(F& f) {
    f.required("state", state);
    f.required("phase", phase);
    f.required("message", message);
    f.optional("percent", percent);
    f.optional("discovered", discovered);
    f.optional("total", total);
    f.optional("processed", processed);
    f.optional("newIndexed", newIndexed);
  }
};

struct DriveVerifyStatus {
  bool running = false;
  qint64 processed = 0;
  qint64 total = 0;
  qint64 hashed = 0;
  qint64 failed = 0;
  QString message;
  std::optional<QString> startedAt;
  std::optional<QString> finishedAt;
  // What the check found: files whose bytes differ from the digest on record, and files it
  // could not read to their end; the service lists the first paths of each.
  std::optional<qint64> mismatched;
  std::optional<qint64> missing;
  std::optional<QStringList> mismatchPaths;
  std::optional<QStringList> missingPaths;

  // processed / total, 0 without a total, at most 1.
  double progress() const;
  // Whether the check found a changed or unreadable file.
  bool hasFindings() const { return mismatched.value_or(0) > 0 || missing.value_or(0) > 0; }
  template <class F>
  void fields(F& f) {
    f.required("running", running);
    f.required("processed", processed);
    f.required("total", total);
    f.required("hashed", hashed);
    f.required("failed", failed);
    f.required("message", message);
    f.optional("startedAt", startedAt);
    f.optional("finishedAt", finishedAt);
    f.optional("mismatched", mismatched);
    f.optional("missing", missing);
    f.optional("mismatchPaths", mismatchPaths);
    f.optional("missingPaths", missingPaths);
  }
};

struct DriveEjectResponse {
  bool success = false;
  QString message;
  template <class F>
  void fields(F& f) {
    f.required("success", success);
    f.required("message", message);
  }
};
