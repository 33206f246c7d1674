#pragma once

#include <QHash>
#include <QString>

// One named count (a source or a category) as lists show it.
struct FacetItem {
  QString name;
  qint64 count = 0;

  const QString& id() const { return name; }
  bool operator==(const FacetItem&) const = default;
};

inline size_t qHash(const FacetItem& item, size_t seed = 0) {
  return qHashMulti(seed, item.name, item.count);
}
