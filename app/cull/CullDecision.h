#pragma once

#include "CullPhoto.h"
#include "CullSession.h"

#include <QString>

#include <optional>

// One photo's decision: the stored state a save reply names, and the before and after of an
// undo record (built without updatedAt).
struct CullDecision {
  QString flag;
  qint64 rating = 0;
  QString color;
  std::optional<QString> updatedAt;

  template <class F>
  void fields(F& f) {
    f.required("flag", flag);
    f.required("rating", rating);
    f.required("color", color);
    f.optional("updatedAt", updatedAt);
  }

  bool operator==(const CullDecision&) const = default;
};

// The reply of a decision save; decoded to confirm it, never applied.
struct CullDecisionResponse {
  CullDecision decision;
  CullSummary summary;
  std::optional<CullPhoto> photo;

  template <class F>
  void fields(F& f) {
    f.required("decision", decision);
    f.required("summary", summary);
    f.optional("photo", photo);
  }
};
