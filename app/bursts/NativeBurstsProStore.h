#pragma once

#include "bursts/BurstProStore.h"
#include "bursts/NativeBurstsStore.h"

#include <QPointer>

// The bursts store as pro culling sees it: the same groups and kept sets, read and written
// through to the one store, never copied beyond the group list it mirrors.
class NativeBurstsProStore final : public BurstProStore {
  Q_OBJECT
 public:
  explicit NativeBurstsProStore(NativeBurstsStore& store, QObject* parent = nullptr);

  NativeBurstsStore& store() const { return *store_; }
  const QList<BurstSequenceGroup>& groups() const override { return groups_; }
  QSet<QString> keptPaths(const BurstSequenceGroup& group) const override;
  void setKeptPaths(const QSet<QString>& paths, const QString& groupID) override;
  std::optional<QUrl> thumbnailUrl(const QString& path, int size) const override;

 private:
  void mirrorGroups();

  QPointer<NativeBurstsStore> store_;
  QList<BurstSequenceGroup> groups_;
  quint64 mirroredRevision_ = ~quint64(0);
};
