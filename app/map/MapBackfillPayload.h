#pragma once

#include "MapGpsIndexProgress.h"

#include <QString>

#include <optional>

// The reply to starting a GPS reading.
struct MapBackfillPayload {
  QString status;
  std::optional<MapGpsIndexProgress> progress;

  template <class Fields>
  void fields(Fields& f) {
    f.required("status", status);
    f.optional("progress", progress);
  }
};
