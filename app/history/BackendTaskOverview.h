/*
 * Value types for the core service's task overview, each with a fields() template that passes its
 * members to a visitor under their keys. The members go by reference, so a visitor can fill them
 * in place.
 */
#pragma once

#include <QString>

#include <vector>

// One job the core service reports at "api/tasks/overview"; every key required.
struct BackendTaskOverviewItem {
  QString taskId;
  QString kind;
  QString title;
  QString status;
  QString detail;
  qint64 progress = 0;
  qint64 total = 0;
  bool canCancel = false;
  bool canRetry = false;
  QString honestLimitation;
  QString updatedAt;
  QString opId;

  bool operator==(const BackendTaskOverviewItem&) const = default;

  // A new member needs its line here too; without one the visitor skips it, while operator== still
  // compares it.
  template <class F>
  void fields(F& f) {
    f.required("taskId", taskId);
    f.required("kind", kind);
    f.required("title", title);
    f.required("status", status);
    f.required("detail", detail);
    f.required("progress", progress);
    f.required("total", total);
    f.required("canCancel", canCancel);
    f.required("canRetry", canRetry);
    f.required("honestLimitation", honestLimitation);
    f.required("updatedAt", updatedAt);
    f.required("opId", opId);
  }
};

struct BackendTaskOverviewResponse {
  std::vector<BackendTaskOverviewItem> tasks;
  qint64 dbRevision = 0;

  template <class F>
  void fields(F& f) {
    f.required("tasks", tasks);
    f.required("dbRevision", dbRevision);
  }
};
