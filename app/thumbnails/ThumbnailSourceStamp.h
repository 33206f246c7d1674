#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

// The version of a local photo that a thumbnail was made from, so that the caches notice a
// photo edited, rotated or replaced at the same path. A thumbnail carries its stamp in its
// image text, so every memory cache that keeps a copy of the image can check it.
//
// A version is the file's modification and status-change times and its size: the status
// change also moves when a file is replaced by one that keeps an older modification time (a
// restored backup, "cp -p", a rename over it), and the size tells most edits apart that fall
// within one tick of the file system's clock.
class ThumbnailSourceStamp {
 public:
  // No local photo: never outdated.
  ThumbnailSourceStamp() = default;

  // The photo at `path` as it is now (one stat). A photo that cannot be read (an unplugged
  // drive) gets a stamp without a version; an empty path gives an empty stamp.
  static ThumbnailSourceStamp of(const QString& path);
  // The stamp `image` carries; an empty one when it names no local photo.
  static ThumbnailSourceStamp carriedBy(const QImage& image);

  // Puts the stamp into the image's text, or takes any stamp out when this one is empty.
  void attachTo(QImage& image) const;

  bool isEmpty() const { return path_.isEmpty(); }
  // The later of the two times; invalid without a version.
  QDateTime changedAt() const;
  // Whether the photo now is another version than the stamped one (one stat). A photo that
  // cannot be read now counts as unchanged, so thumbnails of offline drives stay usable; one
  // that can be read again after it could not is taken as changed. A photo on a network share
  // is not stat'ed and counts as unchanged.
  bool isOutdated() const;

  bool operator==(const ThumbnailSourceStamp&) const = default;

 private:
  static ThumbnailSourceStamp ofEncoded(const QByteArray& path);

  QByteArray path_;  // as the file system names it
  qint64 modifiedNs_ = 0;
  qint64 changedNs_ = 0;
  qint64 size_ = 0;
  bool hasVersion_ = false;
};
