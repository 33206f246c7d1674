#pragma once

#include <QLocale>
#include <QString>

// The drives page's texts for byte counts and the service's timestamps.
namespace DriveFormat {
// A file size in decimal MB, GB or TB (never smaller than MB: "0.3 MB"), with fewer
// fraction digits as the number grows; negative counts read as 0.
QString bytes(qint64 count, const QLocale& locale = QLocale());
// "MM-dd HH:mm" in local time for an ISO 8601 date-time with a zone; "—" for an empty text;
// otherwise the text's first 16 characters with "T" as a space.
QString date(const QString& text);
// The window's subtitle while the drives tab is in front: "2 块已连接 · 10 张仅一份", or the
// resting text while no volume is connected.
QString detailSubtitle(qint64 mountedVolumes, qint64 localOnlyGroups, const QLocale& locale = QLocale());
// A count with the locale's digit grouping ("12,345").
QString grouped(qint64 count, const QLocale& locale = QLocale());
}  // namespace DriveFormat
