/*
 * Reads and writes the starred paths as one string list in the shared settings; the list's order
 * means nothing, since it comes from a set.
 */
#include "ReviewLocalStarStore.h"

#include "core/Settings.h"

#include <QStringList>

namespace ReviewLocalStarStore {

QSet<QString> load() {
  const QVariant stored = Settings::shared().value(kKey);
  // A missing value, or one that is not a list, reads as no stars.
  if (stored.typeId() != QMetaType::QStringList && stored.typeId() != QMetaType::QVariantList) return {};
  const QStringList paths = stored.toStringList();
  return QSet<QString>(paths.begin(), paths.end());
}

void save(const QSet<QString>& paths) { Settings::shared().setValue(kKey, QStringList(paths.begin(), paths.end())); }

}  // namespace ReviewLocalStarStore
