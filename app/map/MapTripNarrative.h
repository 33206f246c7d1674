#pragma once

#include "core/Json.h"

#include <QString>

#include <optional>

// One narrative of one day in one style, as the map AI cache file keeps it.
struct MapTripNarrative {
  QString title;
  QString body;
  std::optional<QString> signature;    // the signature key it was made for
  std::optional<QString> engineLabel;  // what wrote it

  bool operator==(const MapTripNarrative&) const = default;

  template <class Fields>
  void fields(Fields& f) {
    f.required("title", title);
    f.required("body", body);
    f.optional("signature", signature);
    f.optional("engineLabel", engineLabel);
  }
};
