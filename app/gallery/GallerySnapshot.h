#pragma once

#include "GalleryFacetsFull.h"
#include "GalleryFilterMode.h"
#include "GalleryStack.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// The last gallery the store showed, kept in "native-gallery-snapshot.json" so the next
// start can show it before the core service answers. Keys are the field names.
struct GallerySnapshot {
  // The only version the store writes and accepts.
  static constexpr qint64 kFilterVersion = 6;

  std::vector<GalleryStack> stacks;
  GalleryFacetsFull facets;
  qint64 totalStacks = 0;
  qint64 libraryTotalStacks = 0;
  qint64 totalFiles = 0;
  double totalSizeMB = 0;
  qint64 aiPending = 0;
  QString query;
  GalleryFilterMode filterMode = GalleryFilterMode::camera;
  QString cameraFilter;
  QString sourceFilter;
  QString categoryFilter;
  QString yearFilter;
  QString monthFilter;
  std::optional<bool> photographyOnly;
  std::optional<bool> rawOnly;
  std::optional<qint64> photographyHiddenStacks;
  QDateTime savedAt;
  std::optional<qint64> filterVersion;

  template <class F>
  void fields(F& f) {
    f.required("stacks", stacks);
    f.required("facets", facets);
    f.required("totalStacks", totalStacks);
    f.required("libraryTotalStacks", libraryTotalStacks);
    f.required("totalFiles", totalFiles);
    f.required("totalSizeMB", totalSizeMB);
    f.required("aiPending", aiPending);
    f.required("query", query);
    f.required("filterMode", filterMode);
    f.required("cameraFilter", cameraFilter);
    f.required("sourceFilter", sourceFilter);
    f.required("categoryFilter", categoryFilter);
    f.required("yearFilter", yearFilter);
    f.required("monthFilter", monthFilter);
    f.optional("photographyOnly", photographyOnly);
    f.optional("rawOnly", rawOnly);
    f.optional("photographyHiddenStacks", photographyHiddenStacks);
    f.required("savedAt", savedAt);
    f.optional("filterVersion", filterVersion);
  }
};
