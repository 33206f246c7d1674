#include "GalleryHoverMagnification.h"

#include <cstdlib>

GalleryHoverMagnification GalleryHoverMagnification::chip(std::optional<int> hovered, int index) {
  if (!hovered) return {};
  switch (std::abs(*hovered - index)) {
    case 0: return {1.125, -1.8, 4};
    case 1: return {1.055, -0.7, 2};
    case 2: return {1.018, 0, 0};
    default: return {};
  }
}

GalleryHoverMagnification GalleryHoverMagnification::tool(std::optional<int> hovered, int index) {
  if (!hovered) return {};
  switch (std::abs(*hovered - index)) {
    case 0: return {1.095, -1.5, 3};
    case 1: return {1.038, -0.5, 0};
    default: return {};
  }
}
