#include "portfoliobook/BookEnums.h"

using namespace Qt::StringLiterals;

QString displayName(LayoutDirection direction) {
  switch (direction) {
    case LayoutDirection::whitespace: return QStringLiteral("Folio 素册");
    case LayoutDirection::cinematic: return QStringLiteral("Frame 帧");
    case LayoutDirection::editorial: return QStringLiteral("Grid 辑");
  }
  return {};
}

QString styleName(LayoutDirection direction) {
  switch (direction) {
    case LayoutDirection::whitespace: return QStringLiteral("folio");
    case LayoutDirection::cinematic: return QStringLiteral("frame");
    case LayoutDirection::editorial: return QStringLiteral("grid");
  }
  return {};
}
