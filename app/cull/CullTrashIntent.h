#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

// A Trash request waiting for the user's confirmation.
struct CullTrashIntent {
  QUuid id;
  QString title;
  QString message;
  QStringList paths;  // de-duplicated, in order
  qint64 photoCount = 0;
  qint64 groupCount = 0;

  bool operator==(const CullTrashIntent&) const = default;
};
