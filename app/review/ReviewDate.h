#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

struct GalleryStack;

// A stack's capture moment as the review deck reads it, in the local time zone, and the day
// keys, titles and relative words made from it.
namespace ReviewDate {
// The capture time ("yyyy:MM:dd HH:mm:ss"), else the day of "yyyy-MM-dd…"; a bare month or
// a text with "未知" has no date.
std::optional<QDateTime> captureDate(const GalleryStack& stack);
// Whole calendar days from the date's day to `today`: positive in the past.
qint64 dayDistance(const QDateTime& date, const QDate& today);
std::optional<QString> dayKey(const GalleryStack& stack);    // "yyyy-MM-dd"
std::optional<QString> dayTitle(const GalleryStack& stack);  // "yyyy/MM/dd"
// "今天", "昨天", "N 天前", "N 年前", "未来" or "时间未知".
QString relativeText(const GalleryStack& stack, const QDate& today);
QString relativeText(const GalleryStack& stack);
// The capture date in words: "2024 年 5 月 17 日", "2024 年 5 月" for a month, "时间未知".
QString dateText(const GalleryStack& stack);
}  // namespace ReviewDate
