#pragma once

#include "CullPhoto.h"

#include <QString>

#include <optional>
#include <vector>

// The record of a group's technical analysis.
struct CullAnalysis {
  QString version;
  QString analyzedAt;
  QString bestPath;
  QString bestReason;
  qint64 photoCount = 0;
  QString note;

  template <class F>
  void fields(F& f) {
    f.required("version", version);
    f.required("analyzedAt", analyzedAt);
    f.required("bestPath", bestPath);
    f.required("bestReason", bestReason);
    f.required("photoCount", photoCount);
    f.required("note", note);
  }
};

// How far the user got with a group, derived from its photos' flags.
enum class CullFlagState { unreviewed, reviewed, picked, rejected };

// Photos taken together (a burst, or a single frame) within a cull session.
struct CullGroup {
  QString id;
  qint64 index = 0;
  QString title;
  QString captureTime;
  QString camera;
  qint64 count = 0;  // as the service counts; the compare toggle reads this, not photos.size()
  qint64 rawCount = 0;
  QString bestPath;  // may be empty or name no photo of the group
  QString bestReason;
  std::optional<CullAnalysis> analysis;
  std::vector<CullPhoto> photos;

  template <class F>
  void fields(F& f) {
    f.required("id", id);
    f.required("index", index);
    f.required("title", title);
    f.required("captureTime", captureTime);
    f.required("camera", camera);
    f.required("count", count);
    f.required("rawCount", rawCount);
    f.required("bestPath", bestPath);
    f.required("bestReason", bestReason);
    f.optional("analysis", analysis);
    f.required("photos", photos);
  }

  // The photo named by bestPath, else the first photo; none for an empty group.
  const CullPhoto* bestPhoto() const;
  CullFlagState flagState() const;
  bool needsAIReview() const;
  // "AI 未复核", or the verdict counts such as "2 建议保留 · 1 待确认".
  QString aiSummary() const;
  // The photo with this path, or none.
  const CullPhoto* photo(const QString& path) const;
};
