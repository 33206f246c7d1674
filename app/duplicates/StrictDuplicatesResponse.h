#pragma once

#include "DuplicateExactGroup.h"

#include <optional>
#include <vector>

// One page of duplicate groups. The service also names the index revision the groups were
// found at; the offline cache is stamped with it.
struct StrictDuplicatesResponse {
  std::vector<DuplicateExactGroup> exactDuplicates;
  std::optional<qint64> protectedFormatCount;
  std::optional<double> reclaimableMb;
  std::optional<qint64> totalExactGroups;
  std::optional<qint64> shownExactGroups;
  std::optional<bool> hasMore;
  std::optional<qint64> dbRevision;

  template <class F>
  void fields(F& f) {
    f.required("exactDuplicates", exactDuplicates);
    f.optional("protectedFormatCount", protectedFormatCount);
    f.optional("reclaimableMb", reclaimableMb);
    f.optional("totalExactGroups", totalExactGroups);
    f.optional("shownExactGroups", shownExactGroups);
    f.optional("hasMore", hasMore);
    f.optional("dbRevision", dbRevision);
  }
};
