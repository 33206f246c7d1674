#pragma once

#include "index/ServiceContext.h"

#include <httplib.h>

namespace orvane {

// The memory-card ingest: api/ingest/cards lists the mounted volumes as ingest sources,
// api/ingest/plan says what an ingest would copy where, and start, status, stop and resume
// run its copy job.
void installIngestRoutes(httplib::Server& server, ServiceContext& context);

}  // namespace orvane
