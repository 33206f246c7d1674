#pragma once

#include "cull/CullSessions.h"
#include "journal/Operations.h"

#include <nlohmann/json.hpp>

#include <optional>

#include <string>
#include <vector>

namespace orvane {

class Database;

// Hands a session's decisions to a RAW editor: XMP sidecars beside the photos, a manifest
// and a list of the picked files in the session's data folder.
//
// Sidecars hold only what the user decided in the session: a rating goes to xmp:Rating, a
// reject is Rating -1 with the red label, a colour goes to xmp:Label ("Red" … "Purple"), and
// a kept photo without stars reads as one star (a RAW editor filters kept photos by rating;
// XMP has no pick flag), unless its sidecar rates it one star or more already. Nothing else is
// touched: a photo without a decision keeps its sidecar byte for byte, a property the user
// did not set (no rating, no colour) keeps its old value, and a sidecar that would come out
// with the same rating and label is not written again. Every sidecar
// a photo already has — "name.xmp" (Lightroom, Capture One) or "name.ext.xmp" (darktable,
// digiKam), for the still or its RAW twin — is backed up into a folder of this hand-off's
// own, then updated with every other property kept. A photo without one gets "name.xmp"
// when it is a RAW or a RAW + JPEG pair, else "name.ext.xmp"; when a file of another photo
// shares its stem, "name.xmp" would be both photos' and only "name.ext.xmp" is its own. The
// originals are never opened for writing.
//
// Every sidecar is first written whole to a hidden file in its folder; once all are on disk
// they are renamed into place, so a hand-off cut short leaves each sidecar old or new. With a
// journal, the operation history holds each sidecar's old text before any is replaced (a
// hand-off it cannot record replaces none), and the hand-off is undone from there.
class CullHandoff {
 public:
  static constexpr const char* kOperationKind = "cull_handoff";

  struct Options {
    bool writeXmp = true;
    bool includeRating1 = true;  // a kept photo without stars is written as one star
  };
  // What a sidecar gets for a photo; nothing at all when all are empty.
  struct Written {
    std::optional<int> rating;
    std::optional<int> leastRating;  // a kept photo's: raised to this when rated lower or not at all
    std::optional<std::string> label;
    bool empty() const { return !rating && !leastRating && !label; }
  };
  struct Error {
    std::string path;
    std::string error;
  };
  struct Report {
    std::int64_t selected = 0;
    std::int64_t rejected = 0;
    std::int64_t xmpFiles = 0;
    std::int64_t backups = 0;
    std::vector<Error> errors;
    std::string manifestPath;
    std::string selectedTxt;
    std::vector<std::string> sampleSelected;
    std::string opId;  // the history's record of the sidecars written; empty when none were
  };

  // `dataDir` is the session's own folder in the service's data, made when missing.
  CullHandoff(std::string sessionId, std::string sessionName, std::string folder, std::string dataDir,
              Database* journal = nullptr);

  Report run(const std::vector<CullSessions::PhotoRow>& photos, const Options& options) const;

  // Whether a photo counts as kept: picked, as the sheet's "保留" counts.
  static bool kept(const CullDecisionValue& d);
  static Written written(const CullDecisionValue& d, bool includeRating1);
  // The sidecars a photo has now, and the one it gets when it has none; `sharedStem` says a
  // file of another photo has the same name before its extension.
  static std::vector<std::string> existingSidecars(const CullSessions::PhotoRow& photo, bool sharedStem);
  static std::string newSidecar(const CullSessions::PhotoRow& photo, bool sharedStem);
  // An XMP packet (empty for a new sidecar) with the decision written into it; none when an
  // existing packet already holds it. Throws std::runtime_error when the packet cannot be read.
  static std::optional<std::string> updatedPacket(const std::string& packet, const Written& written);
  // Settles the hand-offs a stopped service cut short: each sidecar that was replaced counts as
  // written (and can be undone), the rest as never written; their hidden twins go. Then the
  // undos of hand-offs it cut short (settleUndo).
  static void recover(Database& db);
  // Settles an undo cut short (by the service's end, or a record that could not be written):
  // each sidecar still marked "restoring" is back ("undone") or still to undo ("success"), as
  // it stands on disk, and a put-back's hidden twin goes. False when none was marked.
  static bool settleUndo(Database& db, Operation& op);

 private:
  std::string id_;
  std::string name_;
  std::string folder_;
  std::string dataDir_;
  Database* journal_ = nullptr;
};

}  // namespace orvane
