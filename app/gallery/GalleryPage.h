#pragma once

#include "GalleryFacetsFull.h"
#include "GalleryStack.h"

#include <optional>
#include <vector>

// One page of stacks as "api/gallery" and "api/search" answer, with facets and totals.
struct GalleryPage {
  std::vector<GalleryStack> stacks;
  std::optional<GalleryFacetsFull> facets;
  std::optional<qint64> totalStacks;         // matching the request over all pages
  std::optional<qint64> libraryTotalStacks;  // in the whole library
  std::optional<qint64> totalFiles;
  std::optional<qint64> aiPending;
  std::optional<double> totalSizeMb;
  std::optional<qint64> libraryTotalFiles;
  std::optional<double> libraryTotalSizeMb;
  std::optional<qint64> libraryAiPending;
  std::optional<qint64> photographyHiddenStacks;
  std::optional<qint64> viewTotalStacks;  // under the switches, without filters or search
  std::optional<qint64> viewTotalFiles;

  template <class F>
  void fields(F& f) {
    f.required("stacks", stacks);
    f.optional("facets", facets);
    f.optional("totalStacks", totalStacks);
    f.optional("libraryTotalStacks", libraryTotalStacks);
    f.optional("totalFiles", totalFiles);
    f.optional("aiPending", aiPending);
    f.optional("totalSizeMb", totalSizeMb);
    f.optional("libraryTotalFiles", libraryTotalFiles);
    f.optional("libraryTotalSizeMb", libraryTotalSizeMb);
    f.optional("libraryAiPending", libraryAiPending);
    f.optional("photographyHiddenStacks", photographyHiddenStacks);
    f.optional("viewTotalStacks", viewTotalStacks);
    f.optional("viewTotalFiles", viewTotalFiles);
  }
};
