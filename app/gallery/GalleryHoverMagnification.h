#pragma once

#include <optional>

// How far an element of a row of pills swells while the pointer is on it or near it.
struct GalleryHoverMagnification {
  double scale = 1;
  double offsetY = 0;
  int z = 0;

  // A filter chip at `index` while the chip at `hovered` is under the pointer.
  static GalleryHoverMagnification chip(std::optional<int> hovered, int index);
  // A tool button of the filter bar, likewise.
  static GalleryHoverMagnification tool(std::optional<int> hovered, int index);

  bool operator==(const GalleryHoverMagnification&) const = default;
};
