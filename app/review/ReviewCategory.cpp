/*
 * Names the review categories and decides which of them a stack belongs to. Screenshots, selfies,
 * live and animated photos are told by text in the file name, path, category or source, panoramas
 * by a flag or the aspect ratio, and recent ones by the capture date. Each category is tested by
 * itself, so a stack can match several.
 */
#include "ReviewCategory.h"

#include "ReviewDate.h"

#include "gallery/GalleryStack.h"

#include <QDate>

#include <algorithm>

namespace ReviewCategories {

namespace {
struct Row {
  ReviewCategory category;
  const char* raw;
  const char* title;
  const char* icon;
};
// row() takes the enum's value as the index, so the rows must stand in the enum's order; a new
// category needs its row at the same place.
const Row kRows[] = {
    {ReviewCategory::all, "all", "照片", "photo"},
    {ReviewCategory::screenshots, "screenshots", "截屏", "rectangle.dashed"},
    {ReviewCategory::selfies, "selfies", "自拍", "person.crop.square"},
    {ReviewCategory::live, "live", "实况", "livephoto"},
    {ReviewCategory::animated, "animated", "动图", "square.stack.3d.up"},
    {ReviewCategory::panorama, "panorama", "长图", "panorama"},
    {ReviewCategory::recent, "recent", "近期照片", "clock"},
};
const Row& row(ReviewCategory category) { return kRows[static_cast<int>(category)]; }

bool isPanorama(const GalleryStack& stack) {
  const GalleryPhoto& photo = stack.displayPhoto;
  // Only a flag of 1 settles it; otherwise the ratio decides, so 4300 × 2000 (2.15) counts and
  // 4000 × 2000 does not. Missing or zero sides do not count either.
  if (photo.isPanoramic && *photo.isPanoramic == 1) return true;
  if (!photo.width || !photo.height || *photo.width < 1 || *photo.height < 1) return false;
  const double longer = static_cast<double>(std::max(*photo.width, *photo.height));
  const double shorter = static_cast<double>(std::min(*photo.width, *photo.height));
  return longer / shorter >= 2.15;
}
}  // namespace

QString rawValue(ReviewCategory category) { return QString::fromLatin1(row(category).raw); }

std::optional<ReviewCategory> fromRawValue(const QString& raw) {
  for (const Row& r : kRows) {
    // Exact and case-sensitive; unknown text gives no category instead of a default one.
    if (raw == QLatin1String(r.raw)) return r.category;
  }
  return std::nullopt;
}

QString title(ReviewCategory category) { return QString::fromUtf8(row(category).title); }
QString icon(ReviewCategory category) { return QString::fromLatin1(row(category).icon); }

bool matches(ReviewCategory category, const GalleryStack& stack, const QDate& today) {
  // Only the stack's text is lowered, so Latin search words below must be written in lower case.
  const QString name = stack.displayPhoto.fileName.toLower();
  const QString path = stack.displayPhoto.filePath.toLower();
  const QString kind = stack.category.value_or(QString()).toLower();
  const QString source = stack.source.value_or(QString());
  switch (category) {
    case ReviewCategory::all:
      return true;
    case ReviewCategory::screenshots:
      return kind.contains(QStringLiteral("截屏")) || source.contains(QStringLiteral("截图")) ||
             name.contains(QLatin1String("screenshot")) || name.contains(QLatin1String("screen shot")) ||
             name.contains(QStringLiteral("截屏"));
    case ReviewCategory::selfies:
      return name.contains(QLatin1String("selfie")) || name.contains(QStringLiteral("自拍"));
    case ReviewCategory::live:
      return name.contains(QLatin1String("live")) || path.endsWith(QLatin1String(".livp"));
    case ReviewCategory::animated:
      return name.endsWith(QLatin1String(".gif")) || name.endsWith(QLatin1String(".webp")) ||
             name.contains(QLatin1String("animate")) || name.contains(QStringLiteral("动图"));
    case ReviewCategory::panorama:
      return isPanorama(stack);
    case ReviewCategory::recent: {
      const std::optional<QDateTime> date = ReviewDate::captureDate(stack);
      if (!date) return false;
      const qint64 days = ReviewDate::dayDistance(*date, today);
      // Both ends count: 0 and 30 days pass, 31 and a negative distance do not.
      return days >= 0 && days <= 30;
    }
  }
  return false;
}

bool matches(ReviewCategory category, const GalleryStack& stack) {
  return matches(category, stack, QDate::currentDate());
}

}  // namespace ReviewCategories
