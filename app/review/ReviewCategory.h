#pragma once

#include <QString>

#include <array>
#include <optional>

struct GalleryStack;
class QDate;

// The category that narrows the review pool before a group is drawn.
enum class ReviewCategory { all, screenshots, selfies, live, animated, panorama, recent };

namespace ReviewCategories {
inline constexpr std::array<ReviewCategory, 7> allCases{ReviewCategory::all,      ReviewCategory::screenshots,
                                                        ReviewCategory::selfies,  ReviewCategory::live,
                                                        ReviewCategory::animated, ReviewCategory::panorama,
                                                        ReviewCategory::recent};
QString rawValue(ReviewCategory category);
std::optional<ReviewCategory> fromRawValue(const QString& raw);
QString title(ReviewCategory category);
QString icon(ReviewCategory category);
// Whether the stack belongs to the category; "recent" counts days up to `today`.
bool matches(ReviewCategory category, const GalleryStack& stack, const QDate& today);
bool matches(ReviewCategory category, const GalleryStack& stack);
}  // namespace ReviewCategories
