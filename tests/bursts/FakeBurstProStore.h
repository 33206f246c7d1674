#pragma once

#include "bursts/BurstProStore.h"

#include <QHash>

// A bursts store of given groups with kept sets in memory, and thumbnail addresses of a
// given service (none without one).
class FakeBurstProStore final : public BurstProStore {
 public:
  explicit FakeBurstProStore(QList<BurstSequenceGroup> groups = {}, QUrl service = {})
      : groups_(std::move(groups)), service_(std::move(service)) {}

  const QList<BurstSequenceGroup>& groups() const override { return groups_; }
  QSet<QString> keptPaths(const BurstSequenceGroup& group) const override { return kept_.value(group.id); }
  void setKeptPaths(const QSet<QString>& paths, const QString& groupID) override {
    kept_.insert(groupID, paths);
    ++writes;
  }
  std::optional<QUrl> thumbnailUrl(const QString& path, int size) const override;

  void setGroups(QList<BurstSequenceGroup> groups) { groups_ = std::move(groups); }
  QHash<QString, QSet<QString>>& kept() { return kept_; }
  int writes = 0;

  // A group of frames named by `paths`; `recommended` indexes the recommended ones.
  static BurstSequenceGroup group(const QStringList& paths, QList<int> recommended = {});

 private:
  QList<BurstSequenceGroup> groups_;
  QHash<QString, QSet<QString>> kept_;
  QUrl service_;
};
