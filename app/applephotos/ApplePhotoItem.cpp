#include "ApplePhotoItem.h"

#include <QSet>

bool ApplePhotoItem::hasRAWExtension(const QString& fileNameOrPath) {
  static const QSet<QString> extensions{"raw", "rw2", "nef", "nrw", "arw", "cr2", "cr3", "dng",
                                        "orf", "raf", "pef", "srw", "3fr", "iiq", "x3f", "mrw",
                                        "erf", "srf", "dcr", "k25", "kdc", "mef", "fff", "mos"};
  const QString name = fileNameOrPath.section(QLatin1Char('/'), -1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot >= 0 && extensions.contains(name.mid(dot + 1).toLower());
}
