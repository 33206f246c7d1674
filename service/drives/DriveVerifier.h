#pragma once

#include "index/ServiceContext.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace orvane {

// Content verification ("drive_verify" in the job registry and the task center): reads every
// indexed file on this computer and on the volumes mounted now, takes its digest and compares
// it with the stored one. A file whose content no longer matches its digest is reported; a
// file that cannot be read to its end (gone, unplugged mid-read, being ejected) is reported
// missing and keeps what was stored of it. The digests read are stored, so the overview's
// matches and the duplicate search start from what the files hold; a file whose bytes changed
// under the same modification time keeps the digest on record as its reference, so every later
// check names it again, until the file holds those bytes again or a scan of its folder accepts
// the change. A file with a new modification time was edited, not damaged: the digest read is
// its reference from then on. Our own writers store the digest of each photo they rewrite.
class DriveVerifier {
 public:
  // Starts the job; the running one when one runs already.
  static std::shared_ptr<Job> start(ServiceContext& context);
  // The wire status of a job, or of none (idle).
  static nlohmann::json status(const std::shared_ptr<Job>& job);

  // How many files' paths a status lists at most per kind of finding.
  static constexpr std::size_t kListedPaths = 50;
};

}  // namespace orvane
