#pragma once

#include <QMap>
#include <QString>

#include <optional>

// The facet maps of the one-item gallery reply; keys are source and category names.
struct GalleryFacets {
  std::optional<QMap<QString, qint64>> sources;
  std::optional<QMap<QString, qint64>> categories;

  template <class F>
  void fields(F& f) {
    f.optional("sources", sources);
    f.optional("categories", categories);
  }
};
