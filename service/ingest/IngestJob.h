#pragma once

#include "index/ServiceContext.h"
#include "ingest/IngestPlan.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace orvane {

// The copy job of a card ingest ("card_ingest" in the job registry): every media file of
// the source to its date folder in the primary destination and, when there is one, the
// backup, each through the folder merge's verified copy (temporary file, sync, read back
// against the digest, rename; never over another file). The source is only read. A file a
// destination already holds with the same bytes is skipped, so a resumed job, or one after
// a killed service, copies only what is missing, and first clears the temporary files a cut
// copy left. Every verified copy at the primary destination is indexed under it, and the
// bursts among them and those without a position are handed on.
class IngestJob {
 public:
  static constexpr const char* kKind = "card_ingest";

  // Starts the job (remembering the request for a resume); empty while one runs.
  static std::shared_ptr<Job> start(ServiceContext& context, const IngestRequest& request);
  // The last request started, for a resume after a stop or a restart.
  static std::optional<IngestRequest> lastRequest(const std::string& dataDir);
  // The wire status of a job, or of none (idle).
  static nlohmann::json status(const std::shared_ptr<Job>& job);
  // The status of the newest job; with none since the service started, of the last run
  // when the service before this one ended in the middle of it (told as stopped, resumable).
  static nlohmann::json current(ServiceContext& context);
};

}  // namespace orvane
