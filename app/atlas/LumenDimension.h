#pragma once

#include <QString>

#include <array>
#include <optional>

// What the yearbook distributes the library by. The raw value is the case name.
enum class LumenDimension { scene, camera, year };

class LumenDimensions {
 public:
  static const std::array<LumenDimension, 3>& allCases();
  static QString rawValue(LumenDimension dimension);
  // Exactly the three raw values; anything else is no dimension.
  static std::optional<LumenDimension> fromRawValue(const QString& raw);
  static QString title(LumenDimension dimension);
  static QString subtitle(LumenDimension dimension);
  // The "api/gallery" query key that filters on this dimension's facet.
  static QString filterKey(LumenDimension dimension);
};
