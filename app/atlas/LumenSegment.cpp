/*
 * Formats a segment's share as a percentage: 0.125 becomes "12.5%".
 */
#include "LumenSegment.h"

QString LumenSegment::percentText() const { return QString::asprintf("%.1f%%", share * 100); }
