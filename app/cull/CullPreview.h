/*
 * Plain records for a folder preview, with totals for the folder and for each scene in it. Both
 * structs list their members in fields(), which hands each name and member to a visitor f, so one
 * list serves whatever f does with them.
 */
#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>
#include <vector>

// One shooting day of a previewed folder.
struct CullScene {
  QString date;
  qint64 photoCount = 0;
  qint64 rawCount = 0;
  qint64 groupCount = 0;
  QString camera;
  QString firstTime;
  QString lastTime;
  std::optional<QString> coverPath;

  template <class F>
  void fields(F& f) {
    f.required("date", date);
    f.required("photoCount", photoCount);
    f.required("rawCount", rawCount);
    f.required("groupCount", groupCount);
    f.required("camera", camera);
    f.required("firstTime", firstTime);
    f.required("lastTime", lastTime);
    f.optional("coverPath", coverPath);
  }

  const QString& id() const { return date; }
  bool operator==(const CullScene&) const = default;
};

// A missing cover and an empty one hash alike although they compare unequal, which a hash table
// allows; equal scenes always hash the same.
inline size_t qHash(const CullScene& s, size_t seed = 0) {
  return qHashMulti(seed, s.date, s.photoCount, s.rawCount, s.groupCount, s.camera, s.firstTime, s.lastTime,
                    s.coverPath.value_or(QString()));
}

// A folder looked at before a session is made.
struct CullPreview {
  QString folderPath;
  QString folderName;
  qint64 photoCount = 0;
  qint64 rawCount = 0;
  std::vector<CullScene> scenes;

  template <class F>
  void fields(F& f) {
    f.required("folderPath", folderPath);
    f.required("folderName", folderName);
    f.required("photoCount", photoCount);
    f.required("rawCount", rawCount);
    f.required("scenes", scenes);
  }
};
