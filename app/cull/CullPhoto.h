#pragma once

#include "CullAIVerdict.h"

#include <QString>
#include <QStringList>

#include <optional>

// The technical signals the service measured on one photo; every one may be absent.
// Fractions run from 0 to 1.
struct CullAnalysisMetrics {
  std::optional<double> normSharpness;
  std::optional<double> exposureScore;
  std::optional<double> eyeOpenScore;
  std::optional<double> compositionScore;
  std::optional<double> horizonLevelScore;
  std::optional<double> edgeCutPenalty;
  std::optional<double> resolutionScore;
  std::optional<bool> hasFace;
  std::optional<bool> hasRaw;

  template <class F>
  void fields(F& f) {
    f.optional("normSharpness", normSharpness);
    f.optional("exposureScore", exposureScore);
    f.optional("eyeOpenScore", eyeOpenScore);
    f.optional("compositionScore", compositionScore);
    f.optional("horizonLevelScore", horizonLevelScore);
    f.optional("edgeCutPenalty", edgeCutPenalty);
    f.optional("resolutionScore", resolutionScore);
    f.optional("hasFace", hasFace);
    f.optional("hasRaw", hasRaw);
  }

  bool operator==(const CullAnalysisMetrics&) const = default;
};

// One photo of a cull group: a main file with an optional paired RAW file, or a RAW file
// alone. Identified by `path`. flag, rating and color are the user's decision.
struct CullPhoto {
  QString path;
  QString rawPath;  // empty without a RAW twin
  QString fileName;
  QString rawName;
  QString fileExt;
  QString rawExt;
  qint64 width = 0;  // 0 or less when unknown
  qint64 height = 0;
  qint64 fileSize = 0;
  double rawSizeMb = 0;
  bool isRaw = false;
  QString camera;
  QString lens;
  QString captureTime;  // "yyyy:MM:dd HH:mm:ss", may be empty
  QString captureMonth;
  QString dir;
  QString flag;  // "pick", "reject" or "none"
  qint64 rating = 0;
  QString color;  // "red", "yellow", "green", "blue", "purple" or empty
  std::optional<double> analysisScore;
  std::optional<QStringList> analysisReasons;
  std::optional<CullAnalysisMetrics> analysisMetrics;
  std::optional<bool> isBestCandidate;

  template <class F>
  void fields(F& f) {
    f.required("path", path);
    f.required("rawPath", rawPath);
    f.required("fileName", fileName);
    f.required("rawName", rawName);
    f.required("fileExt", fileExt);
    f.required("rawExt", rawExt);
    f.required("width", width);
    f.required("height", height);
    f.required("fileSize", fileSize);
    f.required("rawSizeMb", rawSizeMb);
    f.required("isRaw", isRaw);
    f.required("camera", camera);
    f.required("lens", lens);
    f.required("captureTime", captureTime);
    f.required("captureMonth", captureMonth);
    f.required("dir", dir);
    f.required("flag", flag);
    f.required("rating", rating);
    f.required("color", color);
    f.optional("analysisScore", analysisScore);
    f.optional("analysisReasons", analysisReasons);
    f.optional("analysisMetrics", analysisMetrics);
    f.optional("isBestCandidate", isBestCandidate);
  }

  const QString& id() const { return path; }
  bool hasRaw() const { return !rawPath.isEmpty(); }
  // "6000 × 4000", or "—" when either side is unknown.
  QString pixelText() const;
  // "%.0f KB" (at least 1) below 1 MiB, else "%.1f MB".
  QString fileSizeText() const;
  // "2024-06-01 08:30:15" from the camera form, "未知时间" when empty, else as it stands.
  QString captureText() const;
  CullAIVerdict aiVerdict() const;
};
