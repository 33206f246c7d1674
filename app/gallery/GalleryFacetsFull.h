#pragma once

#include <QMap>
#include <QString>

#include <optional>

// Library items per facet value; the keys are data (a camera model, a year) and are kept
// exactly as the service sent them. All six absent is the empty facet set.
struct GalleryFacetsFull {
  using Counts = QMap<QString, qint64>;

  std::optional<Counts> sources;
  std::optional<Counts> categories;
  std::optional<Counts> cameras;
  std::optional<Counts> years;
  std::optional<Counts> months;
  std::optional<Counts> volumes;

  template <class F>
  void fields(F& f) {
    f.optional("sources", sources);
    f.optional("categories", categories);
    f.optional("cameras", cameras);
    f.optional("years", years);
    f.optional("months", months);
    f.optional("volumes", volumes);
  }

  bool operator==(const GalleryFacetsFull&) const = default;
};
