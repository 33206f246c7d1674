#pragma once

#include "DuplicateExactGroup.h"

#include <QString>

#include <optional>
#include <vector>

// The service's answer on a set handed to the duplicates workspace: how many of its paths
// it took, what it left out, and the groups that touch the paths taken.
struct DuplicatesHandoffResolveResponse {
  qint64 acceptedCount = 0;
  QString excludedSummary;
  std::vector<DuplicateExactGroup> exactDuplicates;
  std::optional<qint64> protectedFormatCount;
  std::optional<double> reclaimableMb;
  std::optional<qint64> totalExactGroups;
  std::optional<bool> hasMore;
  std::optional<qint64> dbRevision;

  template <class F>
  void fields(F& f) {
    f.required("acceptedCount", acceptedCount);
    f.required("excludedSummary", excludedSummary);
    f.required("exactDuplicates", exactDuplicates);
    f.optional("protectedFormatCount", protectedFormatCount);
    f.optional("reclaimableMb", reclaimableMb);
    f.optional("totalExactGroups", totalExactGroups);
    f.optional("hasMore", hasMore);
    f.optional("dbRevision", dbRevision);
  }
};
