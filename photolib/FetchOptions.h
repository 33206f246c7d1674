#pragma once

#include "photolib/Asset.h"

#include <QDateTime>

#include <optional>
#include <utility>

namespace photolib {

// Which assets a fetch returns and in what order. Assets in Recently Deleted are left out
// unless only they are asked for.
struct FetchOptions {
  enum class Sort {
    Default,                 // the library's order: as added
    CreationDateAscending,   // assets without a date last; on one date, as added
    CreationDateDescending,  // newest first, then assets without a date; on one date, the later added first
  };

  std::optional<MediaType> mediaType;
  Sort sort = Sort::Default;
  int fetchLimit = 0;  // 0: no limit; applied after sorting
  bool recentlyDeletedOnly = false;
  // Only assets created within this window, both ends included (undated assets are left out).
  std::optional<std::pair<QDateTime, QDateTime>> createdBetween;
};

}  // namespace photolib
