/*
 * Builds the JSON that tests feed to the fake service or decode directly. The pieces nest: photos
 * go into a group, groups into a session, which gathers its flat photo list and totals from them,
 * while an overview is made of session summaries. Values without a parameter are fixed; a test
 * needing another one assigns the key on the returned object before it is nested or turned into
 * bytes, since the containers hold copies.
 */
#pragma once

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <initializer_list>

// Cull replies as the service writes them, for the record and store tests.
namespace culljson {

inline QByteArray bytes(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// A photo with every required key; flag "none", rating 0, no colour unless given.
inline QJsonObject photo(const QString& path, const QString& flag = "none", int rating = 0, const QString& color = "",
                         const QString& rawPath = "") {
  // Names, extensions and folder are cut from the path text, so the file need not exist:
  // "/c/A.jpg" gives "A.jpg", "jpg" and "/c". A raw path fills the raw fields and sets the size to
  // 24.5, but "is_raw" stays false until a test sets it.
  return QJsonObject{{"path", path},
                     {"raw_path", rawPath},
                     {"file_name", QFileInfo(path).fileName()},
                     {"raw_name", rawPath.isEmpty() ? QString() : QFileInfo(rawPath).fileName()},
                     {"file_ext", QFileInfo(path).suffix()},
                     {"raw_ext", rawPath.isEmpty() ? QString() : QFileInfo(rawPath).suffix()},
                     {"width", 6000},
                     {"height", 4000},
                     {"file_size", 2048000},
                     {"raw_size_mb", rawPath.isEmpty() ? 0.0 : 24.5},
                     {"is_raw", false},
                     {"camera", "ILCE-7M4"},
                     {"lens", ""},
                     {"capture_time", "2024:06:01 08:30:15"},
                     {"capture_month", "2024-06"},
                     {"dir", QFileInfo(path).path()},
                     {"flag", flag},
                     {"rating", rating},
                     {"color", color}};
}

inline QJsonObject group(const QString& id, const QJsonArray& photos, const QString& bestPath = "") {
  // Only "count" follows the photos. "index" is 1 for every group and "raw_count" 0 even if photos
  // have raw paths; the best path is not checked against the list.
  return QJsonObject{{"id", id},
                     {"index", 1},
                     {"title", "连拍"},
                     {"capture_time", "2024:06:01 08:30:15"},
                     {"camera", "ILCE-7M4"},
                     {"count", photos.size()},
                     {"raw_count", 0},
                     {"best_path", bestPath},
                     {"best_reason", ""},
                     {"photos", photos}};
}

inline QJsonObject summary(int photos = 0, int groups = 0) {
  // Describes a session nobody has reviewed, so "remaining" equals the photo count and the
  // progress is 0.
  return QJsonObject{{"photo_count", photos}, {"group_count", groups}, {"raw_count", 0}, {"reviewed", 0},
                     {"picked", 0},           {"rejected", 0},         {"rated", 0},     {"remaining", photos},
                     {"progress", 0}};
}

// A decision save's reply; the store only checks that it decodes.
inline QByteArray decisionReply() {
  // Says "none" and 0 whatever was sent, so a test that then finds "reject" in the store is not
  // reading it from this reply.
  return bytes(
      QJsonObject{{"decision", QJsonObject{{"flag", "none"}, {"rating", 0}, {"color", ""}}}, {"summary", summary()}});
}

// Flattens the groups in order: groups of 3 and 1 photos give four entries in "photos", a photo
// count of 4 and a group count of 2. A photo listed in two groups counts twice. Flags and ratings
// given to the photos do not reach the summary, which still says nothing is reviewed.
inline QJsonObject session(const QString& id, const QJsonArray& groups, const QString& name = "Session") {
  QJsonArray photos;
  int count = 0;
  for (const QJsonValue& g : groups) {
    for (const QJsonValue& p : g.toObject().value("photos").toArray()) {
      photos.append(p);
      ++count;
    }
  }
  return QJsonObject{{"id", id},
                     {"name", name},
                     {"folder_path", "/photos/day"},
                     {"date", "2024-06-01"},
                     {"status", "active"},
                     {"truncated", 0},
                     {"groups", groups},
                     {"summary", summary(count, static_cast<int>(groups.size()))},
                     {"photos", photos}};
}

inline QJsonObject sessionSummary(const QString& id) {
  // The id doubles as the name. The counts are constants, unrelated to any session() built with
  // the same id.
  return QJsonObject{{"id", id},
                     {"name", id},
                     {"folder_path", "/photos/day"},
                     {"date", "2024-06-01"},
                     {"status", "active"},
                     {"photo_count", 3},
                     {"raw_count", 1},
                     {"group_count", 2},
                     {"reviewed", 1},
                     {"picked", 1},
                     {"rejected", 0}};
}

// Keeps the ids in the order given; an empty list still yields the one suggested folder. The
// folder argument changes that suggestion only, as the sessions stay in "/photos/day".
inline QJsonObject overview(std::initializer_list<QString> sessionIds, const QString& folder = "/photos/day") {
  QJsonArray sessions;
  for (const QString& id : sessionIds) sessions.append(sessionSummary(id));
  return QJsonObject{{"sessions", sessions},
                     {"suggested_folders", QJsonArray{QJsonObject{{"folder_path", folder},
                                                                  {"name", QFileInfo(folder).fileName()},
                                                                  {"count", 12},
                                                                  {"raw_count", 6},
                                                                  {"latest", "2024:06:01 18:00:00"}}}}};
}

}  // namespace culljson
