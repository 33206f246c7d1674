#pragma once

#include <QString>

#include <optional>

// The state of one background job of the core service: reading GPS positions, or the map's
// AI reading of photos.
struct MapGpsIndexProgress {
  bool running = false;
  qint64 processed = 0;
  qint64 total = 0;
  qint64 found = 0;  // photos in which something was found
  std::optional<QString> startedAt;   // as sent, never parsed
  std::optional<QString> finishedAt;
  std::optional<QString> error;

  bool operator==(const MapGpsIndexProgress&) const = default;

  template <class Fields>
  void fields(Fields& f) {
    f.required("running", running);
    f.required("processed", processed);
    f.required("total", total);
    f.required("found", found);
    f.optional("startedAt", startedAt);
    f.optional("finishedAt", finishedAt);
    f.optional("error", error);
  }
};
