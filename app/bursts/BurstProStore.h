#pragma once

#include "bursts/BurstSequenceGroup.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

// What pro culling needs of the bursts store: its groups, their kept sets, and thumbnail
// addresses of frames. The bursts store implements it; tests and tools stand in for it.
class BurstProStore : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  virtual const QList<BurstSequenceGroup>& groups() const = 0;
  // The frames the user keeps in the group.
  virtual QSet<QString> keptPaths(const BurstSequenceGroup& group) const = 0;
  virtual void setKeptPaths(const QSet<QString>& paths, const QString& groupID) = 0;
  // The service's thumbnail of a frame file with its longer side at most `size`, or none.
  virtual std::optional<QUrl> thumbnailUrl(const QString& path, int size) const = 0;
};
