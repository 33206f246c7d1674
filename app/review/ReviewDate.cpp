/*
 * Reads the text timestamps of a stack's display photo and turns them into dates, day keys and
 * display words. The keys, titles and relative words go through captureDate(), and its nullopt
 * becomes their own "no date" result. dateText() instead splits the capture text itself, which
 * lets it word a month that has no day.
 */
#include "ReviewDate.h"

#include "gallery/GalleryStack.h"

namespace ReviewDate {

std::optional<QDateTime> captureDate(const GalleryStack& stack) {
  const GalleryPhoto& photo = stack.displayPhoto;
  // The month is a fallback for an absent capture time only; one that is present but blank ends as
  // no date.
  const QString raw = photo.captureTime ? *photo.captureTime : photo.captureMonth.value_or(QString());
  const QString text = raw.trimmed();
  if (text.isEmpty() || text.contains(QStringLiteral("未知"))) return std::nullopt;
  QDateTime parsed = QDateTime::fromString(text, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
  if (parsed.isValid()) return parsed;
  // With colons turned to dashes, the first ten characters can be read as a day whatever follows
  // them: "2024:05:17 08:30" becomes the start of 2024-05-17, while "2024-05" is too short and
  // fails.
  QString dashed = text;
  dashed.replace(QLatin1Char(':'), QLatin1Char('-'));
  const QDate day = QDate::fromString(dashed.left(10), QStringLiteral("yyyy-MM-dd"));
  if (!day.isValid()) return std::nullopt;
  return day.startOfDay();
}

qint64 dayDistance(const QDateTime& date, const QDate& today) { return date.date().daysTo(today); }

std::optional<QString> dayKey(const GalleryStack& stack) {
  const std::optional<QDateTime> date = captureDate(stack);
  if (!date) return std::nullopt;
  return date->date().toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<QString> dayTitle(const GalleryStack& stack) {
  const std::optional<QDateTime> date = captureDate(stack);
  if (!date) return std::nullopt;
  return date->date().toString(QStringLiteral("yyyy/MM/dd"));
}

QString relativeText(const GalleryStack& stack, const QDate& today) {
  const std::optional<QDateTime> date = captureDate(stack);
  if (!date) return QStringLiteral("时间未知");
  const qint64 d = dayDistance(*date, today);
  if (d < 0) return QStringLiteral("未来");
  if (d == 0) return QStringLiteral("今天");
  if (d == 1) return QStringLiteral("昨天");
  if (d <= 364) return QStringLiteral("%1 天前").arg(d);
  // Integer division by 365 ignores leap days: 365 to 729 days give 1, and 730 gives 2.
  return QStringLiteral("%1 年前").arg(d / 365);
}

QString relativeText(const GalleryStack& stack) { return relativeText(stack, QDate::currentDate()); }

QString dateText(const GalleryStack& stack) {
  const QString t = stack.displayPhoto.captureTime.value_or(QString());
  if (t.trimmed().isEmpty() || t.contains(QStringLiteral("未知"))) return QStringLiteral("时间未知");
  const auto month = [](const QString& part) {
    bool ok = false;
    const int m = part.toInt(&ok);
    return ok ? m : 0;
  };
  const QStringList colon = t.split(QLatin1Char(':'), Qt::SkipEmptyParts);
  // "2024:05:17 08:30:00" splits into "2024", "05", "17 08", "30" and "00", so left(2) cuts the
  // hour off the day. Passing the month through a number drops its leading zero.
  if (colon.size() >= 3) {
    return QStringLiteral("%1 年 %2 月 %3 日").arg(colon[0]).arg(month(colon[1])).arg(colon[2].left(2));
  }
  const QStringList dash = t.split(QLatin1Char('-'), Qt::SkipEmptyParts);
  bool ok = false;
  if (dash.size() < 2) return t;
  const int m = dash[1].toInt(&ok);
  if (!ok) return t;
  if (dash.size() == 2) return QStringLiteral("%1 年 %2 月").arg(dash[0]).arg(m);
  return QStringLiteral("%1 年 %2 月 %3 日").arg(dash[0]).arg(m).arg(dash[2].left(2));
}

}  // namespace ReviewDate
