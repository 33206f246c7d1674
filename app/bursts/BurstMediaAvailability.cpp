/*
 * Builds the text form of an availability: the case name, with the path or reason in brackets if
 * any.
 */
#include "BurstMediaAvailability.h"

QString BurstMediaAvailability::key() const {
  switch (kind_) {
    case Kind::available:
      return QStringLiteral("available(") + text_ + QLatin1Char(')');
    case Kind::unavailable:
      return QStringLiteral("unavailable(") + text_ + QLatin1Char(')');
    case Kind::resolving:
      break;
  }
  return QStringLiteral("resolving");
}
