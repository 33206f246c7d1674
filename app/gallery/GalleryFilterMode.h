#pragma once

#include "GalleryChip.h"
#include "GalleryFacetsFull.h"

#include "core/Json.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// The four browse modes of the gallery's filter bar, in bar order. Encoded as the raw
// value, which is the case name.
enum class GalleryFilterMode { camera, timeline, source, scene };

inline size_t qHash(GalleryFilterMode mode, size_t seed = 0) { return qHash(static_cast<int>(mode), seed); }

class GalleryFilterModes {
 public:
  static const std::array<GalleryFilterMode, 4>& allCases();
  static QString rawValue(GalleryFilterMode mode);
  static QString id(GalleryFilterMode mode) { return rawValue(mode); }
  static QString title(GalleryFilterMode mode);
  static QString icon(GalleryFilterMode mode);  // a system symbol name
  // Exactly the four raw values, case-sensitive; anything else is no mode.
  static std::optional<GalleryFilterMode> fromRawValue(const QString& rawValue);
  // The facet counts the mode's chips are built from.
  static const std::optional<GalleryFacetsFull::Counts>& facetCounts(GalleryFilterMode mode,
                                                                      const GalleryFacetsFull& facets);
  // The mode's chips: "ALL" (counting `libraryTotal`) first, then the facet values, largest
  // first; years newest first. The one equal to `selected` is selected.
  static std::vector<GalleryChip> chips(GalleryFilterMode mode, const GalleryFacetsFull& facets,
                                        const QString& selected, qint64 libraryTotal);
};

template <>
struct json::Codec<GalleryFilterMode> {
  static bool decode(const QJsonValue& v, GalleryFilterMode& out, Keys) {
    const auto mode = GalleryFilterModes::fromRawValue(v.toString());
    if (!v.isString() || !mode) return false;
    out = *mode;
    return true;
  }
  static QJsonValue encode(GalleryFilterMode v, Keys) { return GalleryFilterModes::rawValue(v); }
};
