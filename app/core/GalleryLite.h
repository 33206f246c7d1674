#pragma once

#include "core/GalleryFacets.h"

#include <optional>

// The one-item gallery reply ("limit" = 1) from which the library totals are taken.
struct GalleryLite {
  std::optional<qint64> totalFiles;
  std::optional<qint64> libraryTotalStacks;
  std::optional<double> totalSizeMb;
  std::optional<qint64> aiPending;
  std::optional<GalleryFacets> facets;

  template <class F>
  void fields(F& f) {
    f.optional("totalFiles", totalFiles);
    f.optional("libraryTotalStacks", libraryTotalStacks);
    f.optional("totalSizeMb", totalSizeMb);
    f.optional("aiPending", aiPending);
    f.optional("facets", facets);
  }
};
