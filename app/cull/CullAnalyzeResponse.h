#pragma once

#include "CullGroup.h"
#include "CullSession.h"

#include <QString>

#include <optional>

// The reply of a group analysis.
struct CullAnalyzeResponse {
  CullGroup group;
  std::optional<CullSummary> sessionSummary;
  std::optional<QString> message;

  template <class F>
  void fields(F& f) {
    f.required("group", group);
    f.optional("sessionSummary", sessionSummary);
    f.optional("message", message);
  }
};
