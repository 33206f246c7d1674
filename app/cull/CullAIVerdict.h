#pragma once

#include "design/DynamicColor.h"

#include <QString>

#include <optional>

// What the technical analysis suggests for one photo. Derived in the program from a photo's
// measurements (CullPhoto::aiVerdict), never sent by the service.
enum class CullAIVerdict { select, alternative, cantTell, reject, unanalyzed };

namespace cullverdict {

// "select", "alternative", "cantTell", "reject", "unanalyzed".
QString rawValue(CullAIVerdict verdict);
// Exactly one of the five words, letter case included; anything else gives none.
std::optional<CullAIVerdict> fromRaw(const QString& raw);
QString title(CullAIVerdict verdict);
QString icon(CullAIVerdict verdict);
// The desktop's named colours green, blue, orange, red and gray.
DynamicColor tint(CullAIVerdict verdict);

}  // namespace cullverdict
