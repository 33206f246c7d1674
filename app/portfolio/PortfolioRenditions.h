#pragma once

#include "portfoliobook/PortfolioImageLoader.h"

#include <QHash>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// The pixels of a book's RAW and HEIF photos, which the program does not decode itself: the
// core service develops each ("api/thumbnail" from the sensor data) at the long edge the book
// prints it, into a temporary folder that lives as long as the export needs it.
struct PortfolioRenditions {
  PortfolioImageLoader::Renditions files;
  std::shared_ptr<QTemporaryDir> folder;
  // Why the export cannot go on: the service is away, or the export was cancelled.
  std::optional<QString> failure;

  // The service's largest answer; a larger need is printed from it.
  static constexpr int kLongestEdge = 4096;
  // Renders at once: a RAW takes the service's renderers seconds, and a request waits at most
  // 15 s there.
  static constexpr int kInFlight = 3;

  // wanted: path → long edge (PortfolioExportRun::renditionsWanted). A photo the service cannot
  // develop is left out (its plates show the placeholder); progress gets (done, total).
  static QCoro::Task<PortfolioRenditions> fetch(QUrl service, QHash<QString, int> wanted,
                                                std::shared_ptr<std::atomic<bool>> cancelled,
                                                std::function<void(int, int)> progress);
};
