/*
 * Builds thumbnail addresses on the given service and burst groups from plain paths, taking each
 * id from the production makeId so that it matches one made from the same frames.
 */
#include "FakeBurstProStore.h"

#include "core/ServiceHttp.h"

std::optional<QUrl> FakeBurstProStore::thumbnailUrl(const QString& path, int size) const {
  if (service_.isEmpty()) return std::nullopt;
  return ServiceHttp::endpoint(service_, QStringLiteral("api/thumbnail"),
                               {{"path", path}, {"size", QString::number(size)}, {"v", "2"}});
}

BurstSequenceGroup FakeBurstProStore::group(const QStringList& paths, QList<int> recommended) {
  std::vector<BurstFrameItem> frames;
  for (int i = 0; i < paths.size(); ++i) {
    BurstFrameItem frame;
    frame.filePath = paths[i];
    // Indexes outside the list match nothing.
    if (recommended.contains(i)) frame.recommendKeep = 1;
    frames.push_back(frame);
  }
  return {BurstSequenceGroup::makeId(frames), frames};
}
