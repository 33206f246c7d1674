/*
 * Turns a flat list of photos into groups by month or by folder. Both ways run the same path:
 * bucket() splits the list by a key, filled() adds the totals and covers, then the subtitle is
 * written from those totals and the groups are sorted by count. The sorts are stable, so groups of
 * equal size stay in the order their first photo had in the list. The names of the grouping modes
 * and the size text are made here as well.
 */
#include "ApplePhotoGrouping.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

// Stands in for the key of photos without a month, and so ends up in the group id; months()
// compares against it for the title, the subtitle and the sort.
const QString kUnknownMonth = QStringLiteral("unknown");

// Buckets in the order their first item comes, each in the list's order.
std::vector<std::pair<QString, std::vector<ApplePhotoItem>>> bucket(const std::vector<ApplePhotoItem>& items,
                                                                    const std::function<QString(const ApplePhotoItem&)>& key) {
  std::vector<std::pair<QString, std::vector<ApplePhotoItem>>> buckets;
  // Maps a key to its position in buckets. A position stays valid when the vector grows, where a
  // pointer to a bucket would not. Keys A, B, A give A → 0 and B → 1, and the third item joins
  // bucket 0.
  QHash<QString, size_t> at;
  for (const ApplePhotoItem& item : items) {
    const QString k = key(item);
    auto found = at.find(k);
    if (found == at.end()) {
      found = at.insert(k, buckets.size());
      buckets.push_back({k, {}});
    }
    buckets[*found].second.push_back(item);
  }
  return buckets;
}

// Expects a group whose totals are still zero, since it adds to them. A photo of unknown size
// counts in the number but adds no bytes.
ApplePhotoGroup filled(ApplePhotoGroup group, std::vector<ApplePhotoItem> items) {
  group.count = static_cast<qint64>(items.size());
  for (const ApplePhotoItem& item : items) {
    group.totalBytes += item.fileSize.value_or(0);
    if (item.isRAWFile()) ++group.rawCount;
  }
  // Covers are copied before the items are moved away in the next step. The limit keeps the end
  // iterator inside a list of fewer than three.
  group.covers.assign(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(3, items.size())));
  group.items = std::move(items);
  return group;
}

}  // namespace

QString rawValue(ApplePhotoGroupMode mode) {
  return mode == ApplePhotoGroupMode::Month ? QStringLiteral("month") : QStringLiteral("folder");
}

// The match is exact, including case; any other text gives no mode and leaves the choice of a
// default to the caller.
std::optional<ApplePhotoGroupMode> groupModeFromRaw(const QString& raw) {
  if (raw == QLatin1String("month")) return ApplePhotoGroupMode::Month;
  if (raw == QLatin1String("folder")) return ApplePhotoGroupMode::Folder;
  return std::nullopt;
}

QString title(ApplePhotoGroupMode mode) {
  return mode == ApplePhotoGroupMode::Month ? QStringLiteral("按时间") : QStringLiteral("按文件夹");
}

// Units are binary: 1610612736 bytes / 1073741824 gives "1.5 GB", while 12582912 bytes stay below
// one GB and give "12 MB". A total of zero, as when no size is known, gives the dash.
QString ApplePhotoGroup::sizeText() const {
  if (totalBytes < 1) return QStringLiteral("—");
  const double gb = static_cast<double>(totalBytes) / 1073741824.0;
  if (gb >= 1) return QString::asprintf("%.1f GB", gb);
  return QString::asprintf("%.0f MB", static_cast<double>(totalBytes) / 1048576.0);
}

QString ApplePhotoGrouping::monthTitle(const QString& key) {
  const QStringList parts = key.split(QLatin1Char('-'), Qt::SkipEmptyParts);
  if (parts.size() < 2) return key;
  bool yearOk = false;
  bool monthOk = false;
  // Reading the parts as numbers drops the leading zero, so "07" is shown as 7. A part that is no
  // number returns the key as it came.
  const int year = parts[0].toInt(&yearOk);
  const int month = parts[1].toInt(&monthOk);
  if (!yearOk || !monthOk) return key;
  return QStringLiteral("%1年%2月").arg(year).arg(month);
}

std::vector<ApplePhotoGroup> ApplePhotoGrouping::months(const std::vector<ApplePhotoItem>& items) {
  std::vector<ApplePhotoGroup> groups;
  for (auto& [key, bucketItems] : bucket(items, [](const ApplePhotoItem& i) { return i.monthKey().value_or(kUnknownMonth); })) {
    QSet<QString> folders;
    // Collected before filled() takes the items, because bucketItems is moved from below.
    for (const ApplePhotoItem& item : bucketItems) folders.insert(item.folderPath());
    ApplePhotoGroup group;
    group.id = QStringLiteral("month:") + key;
    group.kind = ApplePhotoGroup::Kind::Month;
    const bool unknown = key == kUnknownMonth;
    group.title = unknown ? QStringLiteral("时间未知") : monthTitle(key);
    // The subtitle needs rawCount, so it can only be written after this call.
    group = filled(std::move(group), std::move(bucketItems));
    const QString folderCount = QString::number(folders.size()) + QStringLiteral(" 个文件夹");
    if (unknown) {
      group.subtitle = folderCount + QStringLiteral(" · 建议先补时间");
    } else if (group.rawCount == 0) {
      group.subtitle = folderCount;
    } else {
      group.subtitle = folderCount + QStringLiteral(" · ") + QString::number(group.rawCount) + QStringLiteral(" 张 RAW");
    }
    groups.push_back(std::move(group));
  }
  const QString unknownId = QStringLiteral("month:") + kUnknownMonth;
  // The unknown month never comes before another group, whatever its size: counts of 5, unknown 90
  // and 12 sort to 12, 5, unknown.
  std::stable_sort(groups.begin(), groups.end(), [&](const ApplePhotoGroup& a, const ApplePhotoGroup& b) {
    return a.id != unknownId && (b.id == unknownId || a.count > b.count);
  });
  return groups;
}

std::vector<ApplePhotoGroup> ApplePhotoGrouping::folders(const std::vector<ApplePhotoItem>& items) {
  std::vector<ApplePhotoGroup> groups;
  for (auto& [path, bucketItems] : bucket(items, [](const ApplePhotoItem& i) { return i.folderPath(); })) {
    QSet<QString> months;
    for (const ApplePhotoItem& item : bucketItems) {
      // Photos without a month add nothing, so the set is empty only when no photo in the folder
      // has one; the subtitle then leaves the month part out.
      if (const auto key = item.monthKey()) months.insert(*key);
    }
    // A bucket is created together with its first item, so front() exists. Its title and source
    // speak for the whole folder and are read before the items are moved.
    const ApplePhotoItem& first = bucketItems.front();
    ApplePhotoGroup group;
    group.id = QStringLiteral("folder:") + path;
    group.kind = ApplePhotoGroup::Kind::Folder;
    group.title = first.folderDisplayName();
    const QString source = first.sourceText();
    group = filled(std::move(group), std::move(bucketItems));
    const QString tail = source + QStringLiteral(" · ") + QString::number(group.count) + QStringLiteral(" 张");
    // Three months and 40 photos give "3 个月 · ", the source, then " · 40 张".
    group.subtitle = months.isEmpty() ? tail : QString::number(months.size()) + QStringLiteral(" 个月 · ") + tail;
    groups.push_back(std::move(group));
  }
  std::stable_sort(groups.begin(), groups.end(), [](const ApplePhotoGroup& a, const ApplePhotoGroup& b) { return a.count > b.count; });
  return groups;
}
