#pragma once

#include "index/ServiceContext.h"
#include "journal/Operations.h"
#include "trash/TrashBatch.h"

#include <optional>
#include <string>

namespace orvane {

// Positions written into the index (and, by the GPS writer, into files), on record in the
// history as a "gps_edit" operation and undoable like every other write.
class LocationEdits {
 public:
  // The history entry of one photo's new position; `before` is what the index held.
  static OperationEntry entry(const std::string& path, std::optional<double> beforeLatitude,
                              std::optional<double> beforeLongitude, double latitude, double longitude);
  // Puts back the old positions of photos whose position is still the one written; a photo
  // gone from the index or placed elsewhere since is left alone and told. Each file is on
  // record as it goes back, with the index's change for it (see UndoSteps).
  static RestoreOutcome undo(ServiceContext& context, Operation& op);
  // Settles the undos a stopped service left running: each file under way is back or not as
  // it holds now, and the index follows those back. Before any request.
  static void settle(ServiceContext& context);
};

}  // namespace orvane
