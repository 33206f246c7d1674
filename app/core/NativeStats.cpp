#include "NativeStats.h"

#include <cstdio>

QString NativeStats::sizeText() const {
  char text[64];
  if (totalSizeMB >= 1024) {
    std::snprintf(text, sizeof text, "%.1f GB", totalSizeMB / 1024);
  } else {
    std::snprintf(text, sizeof text, "%.0f MB", totalSizeMB);
  }
  return QString::fromLatin1(text);
}
