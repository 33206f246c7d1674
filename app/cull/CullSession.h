#pragma once

#include "CullGroup.h"

#include <QString>

#include <optional>
#include <vector>

// The counters of a session.
struct CullSummary {
  qint64 photoCount = 0;
  qint64 groupCount = 0;
  qint64 rawCount = 0;
  qint64 reviewed = 0;  // flag other than "none", or a rating above 0
  qint64 picked = 0;
  qint64 rejected = 0;
  qint64 rated = 0;
  qint64 remaining = 0;
  double progress = 0;  // percent reviewed, one decimal

  template <class F>
  void fields(F& f) {
    f.required("photoCount", photoCount);
    f.required("groupCount", groupCount);
    f.required("rawCount", rawCount);
    f.required("reviewed", reviewed);
    f.required("picked", picked);
    f.required("rejected", rejected);
    f.required("rated", rated);
    f.required("remaining", remaining);
    f.required("progress", progress);
  }

  static CullSummary empty() { return {}; }
  // Counted afresh from the groups' photos.
  static CullSummary counted(const std::vector<CullGroup>& groups);

  bool operator==(const CullSummary&) const = default;
};

// What the last hand-off of a session wrote.
struct CullHandoffSummary {
  qint64 selected = 0;
  qint64 rejected = 0;
  qint64 xmp = 0;
  QString manifestPath;
  QString selectedTxt;
  qint64 errors = 0;

  template <class F>
  void fields(F& f) {
    f.required("selected", selected);
    f.required("rejected", rejected);
    f.required("xmp", xmp);
    f.required("manifestPath", manifestPath);
    f.required("selectedTxt", selectedTxt);
    f.required("errors", errors);
  }
};

// An open cull session: the reply of create, load and reset.
struct CullSession {
  QString id;
  QString name;
  QString folderPath;
  QString date;
  QString status;  // "handoff" once handed off
  std::optional<QString> coverPath;
  std::optional<QString> createdAt;
  std::optional<QString> updatedAt;
  qint64 truncated = 0;  // photos left out past the requested limit
  std::vector<CullGroup> groups;
  CullSummary summary;
  std::vector<CullPhoto> photos;  // as the service sent it; decisions never update it
  std::optional<CullHandoffSummary> handoff;
  std::optional<QString> handoffAt;

  template <class F>
  void fields(F& f) {
    f.required("id", id);
    f.required("name", name);
    f.required("folderPath", folderPath);
    f.required("date", date);
    f.required("status", status);
    f.optional("coverPath", coverPath);
    f.optional("createdAt", createdAt);
    f.optional("updatedAt", updatedAt);
    f.required("truncated", truncated);
    f.required("groups", groups);
    f.required("summary", summary);
    f.required("photos", photos);
    f.optional("handoff", handoff);
    f.optional("handoffAt", handoffAt);
  }

  bool isHandedOff() const { return status == QLatin1String("handoff"); }
};

// The window's subtitle while the cull tab is in front: "12/40 已审 · 保留 5" for the open
// session's summary, the tab's motto without one.
QString cullWindowSubtitle(const CullSummary* openSession);
