/*
 * Passes kept sets and thumbnail requests on to the bursts store and holds its own copy of the
 * group list; once that store is destroyed, reads give empty results and writes do nothing.
 */
#include "NativeBurstsProStore.h"

#include "NativeBurstsStore.h"

NativeBurstsProStore::NativeBurstsProStore(NativeBurstsStore& store, QObject* parent)
    : BurstProStore(parent), store_(&store) {
  mirrorGroups();
  connect(&store, &NativeBurstsStore::groupsChanged, this, &NativeBurstsProStore::mirrorGroups);
}

void NativeBurstsProStore::mirrorGroups() {
  // The mirrored revision starts at the largest quint64, so the constructor's call copies; later
  // signals without a new revision are skipped.
  if (!store_ || store_->groupsRevision() == mirroredRevision_) return;
  mirroredRevision_ = store_->groupsRevision();
  groups_ = QList<BurstSequenceGroup>(store_->groups().begin(), store_->groups().end());
}

QSet<QString> NativeBurstsProStore::keptPaths(const BurstSequenceGroup& group) const {
  return store_ ? store_->keptPaths(group) : QSet<QString>{};
}

void NativeBurstsProStore::setKeptPaths(const QSet<QString>& paths, const QString& groupID) {
  if (store_) store_->setKeptPaths(paths, groupID);
}

std::optional<QUrl> NativeBurstsProStore::thumbnailUrl(const QString& path, int size) const {
  if (!store_) return std::nullopt;
  return store_->thumbnailURL(path, size);
}
