#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The service's answer on a handed-off set: how many paths the target takes, which ones, and
// a display text on what was left out.
struct HandoffResolveResponse {
  qint64 acceptedCount = 0;
  std::optional<QString> excludedSummary;
  std::optional<QStringList> acceptedPaths;
  template <class F>
  void fields(F& f) {
    f.required("acceptedCount", acceptedCount);
    f.optional("excludedSummary", excludedSummary);
    f.optional("acceptedPaths", acceptedPaths);
  }
};
