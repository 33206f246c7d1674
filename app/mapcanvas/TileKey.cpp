#include "TileKey.h"

namespace mapcanvas {

QString TileKey::toString() const {
  return QStringLiteral("%1/%2/%3@%4x%5").arg(z).arg(x).arg(y).arg(scale).arg(dark ? QStringLiteral(" dark") : QString());
}

}  // namespace mapcanvas
