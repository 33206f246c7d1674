#pragma once

#include <QString>

// Texts of values as people read them, the same on every page: a file's size, a capture time
// written the way EXIF stores it, a position.
namespace displaytext {

// "48 KB" below 1 MiB (at least 1 KB), "12.3 MB" below 1 GiB, then "1.5 GB"; "—" without a
// positive size.
QString fileSize(qint64 bytes);
// The library's records count in megabytes from the first byte: "0.0 MB" for 1 byte, "12.3 MB"
// below 1 GiB, then "1.5 GB"; "—" without a positive size.
QString megabytes(qint64 bytes);
// "2025:03:30 11:49:58" (EXIF) reads "2025-03-30 11:49:58"; a fraction of a second is kept.
// Other texts are returned as they are.
QString captureTime(const QString& text);
// "31.2304°N  121.4737°E".
QString coordinate(double latitude, double longitude);

}  // namespace displaytext
