/*
 * Builds the JSON of a drive overview from small parts with usable defaults, so a test changes
 * just the field it is about. overview() puts the summary, volumes and risk folders together, and
 * bytes() turns the result into a reply body. The parts are not tied to each other: a list of two
 * volumes still reports mounted_volumes as 1 unless a matching summary is passed.
 */
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Overview replies as the service writes them, for the drive store and page tests.
namespace driveJson {

// unhashed_photos follows from the 9 indexed ones, so hashed = 4 gives 5; beyond 9 it would turn
// negative. hash_coverage stays at 1.0 whatever is passed.
inline QJsonObject summary(qint64 mounted = 1, qint64 localOnly = 2, qint64 hashed = 9) {
  return {{"connected_index_match_groups", 3}, {"history_only_match_groups", 0}, {"local_index_hash_groups", 5},
          {"mounted_volumes", mounted},        {"total_volumes", 1},            {"indexed_photos", 9},
          {"hashed_photos", hashed},           {"unhashed_photos", 9 - hashed}, {"hash_coverage", 1.0},
          {"hashed_groups", 6},                {"protected_groups", 3},         {"local_only_groups", localOnly},
          {"external_only_groups", 1},         {"protected_ratio", 0.6},        {"protected_bytes", 3000000},
          {"local_only_bytes", 2500000},       {"cross_device_duplicate_files", 3},
          {"cross_device_duplicate_bytes", 3000000}};
}

// The id and UUID are made from the name, so two volumes in one reply need different names. No
// role key is written; a test that needs one adds it.
inline QJsonObject volume(const QString& name = "T7", const QString& status = "connected") {
  return {{"id", "uuid:1234-" + name}, {"name", name},           {"mount_path", "/media/me/" + name},
          {"status", status},          {"volume_uuid", "1234-" + name}, {"role_editable", status == "connected"},
          {"format", "ExFAT"},         {"bus", "USB"},           {"ejectable", true},
          {"total_bytes", 1000000000}, {"free_bytes", 250000000}, {"used_bytes", 750000000},
          {"indexed_photos", 4},       {"indexed_bytes", 4000000}, {"unique_groups", 4},
          {"protected_groups", 3},     {"last_indexed", "2026-12-14T21:00:05Z"}, {"sample_path", ""},
          {"source_label", "已连接"}};
}

// The name is the part after the last slash: "/home/me/Only" gives "Only", and a path ending in a
// slash gives an empty name.
inline QJsonObject risk(const QString& path, qint64 photos = 2) {
  return {{"path", path}, {"name", path.section('/', -1)}, {"photos", photos}, {"bytes", 2500000}, {"sample_path", ""}};
}

inline QJsonObject overview(const QJsonArray& volumes = {volume()}, const QJsonArray& risks = {risk("/home/me/Only")},
                            QJsonObject sum = summary()) {
  return {{"generated_at", "2026-12-14T21:00:05Z"}, {"summary", sum}, {"volumes", volumes}, {"at_risk_folders", risks}};
}

inline QByteArray bytes(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

}  // namespace driveJson
