#include "NativeStats.h"

#include "UiLocale.h"

QString NativeStats::sizeText() const {
  if (totalSizeMB >= 1024) return UiLocale::fixed(totalSizeMB / 1024, 1) + QStringLiteral(" GB");
  return UiLocale::fixed(totalSizeMB, 0) + QStringLiteral(" MB");
}
