#pragma once

#include "portfoliobook/PortfolioBookSpec.h"

#include <QString>

#include <optional>
#include <vector>

// The reply of POST "api/handoff/resolve" for the portfolio; every key required, null as absent.
struct PortfolioHandoffWork {
  QString filePath;
  QString fileName;
  int order = 0;
  QString captureTime;
  QString cameraModel;
  QString lens;
  std::optional<double> focalMm;
  std::optional<double> aperture;
  std::optional<int> iso;
  int width = 0;
  int height = 0;
  std::optional<double> latitude;
  std::optional<double> longitude;
  QString locationName;

  template <class F>
  void fields(F& f) {
    f.required("filePath", filePath);
    f.required("fileName", fileName);
    f.required("order", order);
    f.required("captureTime", captureTime);
    f.required("cameraModel", cameraModel);
    f.required("lens", lens);
    f.optional("focalMm", focalMm);
    f.optional("aperture", aperture);
    f.optional("iso", iso);
    f.required("width", width);
    f.required("height", height);
    f.optional("latitude", latitude);
    f.optional("longitude", longitude);
    f.required("locationName", locationName);
  }
};

struct PortfolioHandoffResolveResponse {
  QString target;
  QString source;
  int inputCount = 0;
  int acceptedCount = 0;
  int excludedCount = 0;
  QString excludedSummary;
  std::vector<PortfolioHandoffWork> works;

  template <class F>
  void fields(F& f) {
    f.required("target", target);
    f.required("source", source);
    f.required("inputCount", inputCount);
    f.required("acceptedCount", acceptedCount);
    f.required("excludedCount", excludedCount);
    f.required("excludedSummary", excludedSummary);
    f.required("works", works);
  }
};

namespace PortfolioHandoffResolve {
// The works in reply order, numbered from 0, the first the cover; a size the reply lacks is read
// from the file's header, else 1600 × 1200. Opens files: call it off the main thread.
std::vector<PortfolioWork> toWorks(const std::vector<PortfolioHandoffWork>& records);
// "2018 – 2021" from the works' capture years, or the one year; "" when none has a time.
QString yearSpan(const std::vector<PortfolioWork>& works);
}  // namespace PortfolioHandoffResolve
