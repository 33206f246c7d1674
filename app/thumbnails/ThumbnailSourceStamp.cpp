#include "ThumbnailSourceStamp.h"

#include "platform/MountTable.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>

namespace {

const QString kTextKey = QStringLiteral("thumbnail-source");

qint64 nanoseconds(const timespec& t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

}  // namespace

ThumbnailSourceStamp ThumbnailSourceStamp::of(const QString& path) { return ofEncoded(QFile::encodeName(path)); }

ThumbnailSourceStamp ThumbnailSourceStamp::ofEncoded(const QByteArray& path) {
  ThumbnailSourceStamp stamp;
  stamp.path_ = path;
  struct stat status {};
  if (!stamp.path_.isEmpty() && ::stat(stamp.path_.constData(), &status) == 0) {
    stamp.modifiedNs_ = nanoseconds(status.st_mtim);
    stamp.changedNs_ = nanoseconds(status.st_ctim);
    stamp.size_ = status.st_size;
    stamp.hasVersion_ = true;
  }
  return stamp;
}

ThumbnailSourceStamp ThumbnailSourceStamp::carriedBy(const QImage& image) {
  // "<modified ns>,<changed ns>,<size>,<path>", the numbers empty without a version.
  const QString text = image.text(kTextKey);
  ThumbnailSourceStamp stamp;
  qsizetype from = 0;
  qint64 numbers[3] = {};
  bool complete = true;
  for (qint64& number : numbers) {
    const qsizetype comma = text.indexOf(QLatin1Char(','), from);
    if (comma < 0) return stamp;
    bool ok = false;
    number = QStringView(text).mid(from, comma - from).toLongLong(&ok);
    complete = complete && ok;
    from = comma + 1;
  }
  stamp.path_ = QFile::encodeName(text.mid(from));
  if (complete) {
    stamp.modifiedNs_ = numbers[0];
    stamp.changedNs_ = numbers[1];
    stamp.size_ = numbers[2];
    stamp.hasVersion_ = true;
  }
  return stamp;
}

void ThumbnailSourceStamp::attachTo(QImage& image) const {
  if (isEmpty()) {
    if (!image.text(kTextKey).isEmpty()) image.setText(kTextKey, {});
    return;
  }
  const QString numbers = hasVersion_ ? QStringLiteral("%1,%2,%3").arg(modifiedNs_).arg(changedNs_).arg(size_)
                                      : QStringLiteral(",,");
  image.setText(kTextKey, numbers + QLatin1Char(',') + QFile::decodeName(path_));
}

QDateTime ThumbnailSourceStamp::changedAt() const {
  if (!hasVersion_) return {};
  return QDateTime::fromMSecsSinceEpoch(std::max(modifiedNs_, changedNs_) / 1'000'000);
}

bool ThumbnailSourceStamp::isOutdated() const {
  // A stat on a share whose server does not answer can block for minutes; those photos keep
  // what the disk tier checks off the main thread.
  if (isEmpty() || MountTable::isOnNetworkFileSystem(path_)) return false;
  const ThumbnailSourceStamp now = ofEncoded(path_);
  return now.hasVersion_ && now != *this;
}
