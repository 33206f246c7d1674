#pragma once

#include "LumenDimension.h"
#include "LumenSegment.h"

#include "core/NativeStats.h"
#include "gallery/GalleryFacetsFull.h"
#include "gallery/GalleryStack.h"

#include <QColor>
#include <QUrl>

#include <array>
#include <optional>
#include <vector>

// The yearbook's arithmetic: which facet entries a dimension keeps, how they become arcs,
// which arc the page is about, the backdrop's colours and which stacks belong to an arc.
// Pure functions of their arguments.
class LumenAtlasModel {
 public:
  static constexpr int kMaxSegments = 8;
  static constexpr double kGap = 14.5;
  static constexpr double kMinimumSweep = 3.5;

  struct Entry {
    QString key;
    qint64 count = 0;
    bool operator==(const Entry&) const = default;
  };
  struct Distribution {
    std::vector<Entry> entries;  // count descending, ties by key ascending
    // The camera dimension fell back to the sources: the keys are source names.
    bool fromSources = false;
  };

  static Distribution rawDistribution(LumenDimension dimension, const GalleryFacetsFull& facets, const NativeStats& stats);
  static std::vector<LumenSegment> segments(const std::vector<Entry>& entries);
  // The hovered segment, else the selected one, else the first; ids not in the list are passed over.
  static std::optional<LumenSegment> activeSegment(const std::vector<LumenSegment>& segments,
                                                   const std::optional<QString>& hoveredId,
                                                   const std::optional<QString>& selectedId);
  // The backdrop's three colours.
  static std::array<QColor, 3> ambientColors(const std::optional<LumenSegment>& active, bool dark);

  // What a stack shows for the dimension: its category; its camera, else its source; or the
  // year its capture month begins with. Empty when it has none.
  static QString matchValue(const GalleryStack& stack, LumenDimension dimension);
  // Up to `limit` loaded stacks of the target (all of them without one), in their order.
  static std::vector<GalleryStack> localMatches(const std::vector<GalleryStack>& stacks, LumenDimension dimension,
                                                const std::optional<QString>& targetId, size_t limit = 10);
  // "api/gallery" with limit 10, offset 0 and, for a target, the dimension's filter. Arcs made
  // of source names filter on "source": under "camera" the service would find no such model.
  static QUrl filmStripURL(const QUrl& base, LumenDimension dimension, const std::optional<QString>& targetId,
                           bool fromSources);
};
