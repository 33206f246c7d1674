#pragma once

#include "cull/CullSessions.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace orvane {

// Hands a session's decisions to a RAW editor: XMP sidecars beside the photos, a manifest
// and a list of the kept files in the session's data folder.
//
// Sidecars: a photo's rating goes to xmp:Rating (a rejected photo is -1, as Lightroom reads
// it) and its colour to xmp:Label ("Red" … "Purple"; no colour removes the label). Every
// sidecar a photo already has — "name.xmp" (Lightroom, Capture One) or "name.ext.xmp"
// (darktable, digiKam), for the still or its RAW twin — is backed up into the data folder,
// then updated with every other property kept; a photo without one gets a new "name.xmp",
// one for a RAW + JPEG pair. Photos without a decision and without a sidecar get none. The
// originals are never opened for writing.
//
// Every sidecar is first written whole to a hidden file in its folder; once all are on disk
// they are renamed into place, so a hand-off cut short leaves each sidecar old or new.
class CullHandoff {
 public:
  struct Options {
    bool writeXmp = true;
    bool includeRating1 = true;  // one-star photos count as kept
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
  };

  // `dataDir` is the session's own folder in the service's data, made when missing.
  CullHandoff(std::string sessionId, std::string sessionName, std::string folder, std::string dataDir);

  Report run(const std::vector<CullSessions::PhotoRow>& photos, const Options& options) const;

  // Whether a photo counts as kept.
  static bool kept(const CullDecisionValue& d, bool includeRating1);
  // The sidecars a photo has now, and the one it gets when it has none.
  static std::vector<std::string> existingSidecars(const CullSessions::PhotoRow& photo);
  static std::string newSidecar(const CullSessions::PhotoRow& photo);
  // An XMP packet (empty for a new sidecar) with the decision written into it. Throws
  // std::runtime_error when the packet cannot be read.
  static std::string updatedPacket(const std::string& packet, const CullDecisionValue& decision);

 private:
  std::string id_;
  std::string name_;
  std::string folder_;
  std::string dataDir_;
};

}  // namespace orvane
