#pragma once

#include "bursts/BurstProDecodedImage.h"
#include "bursts/PortraitVisionAnalysisResult.h"
#include "bursts/VisionConcurrencyLimiter.h"

#include "platform/FaceLandmarkDetection.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class QThreadPool;

// Face and eye judgements of decoded frames, made on the device and kept for the 32 frames
// used last. At most two detections run at once, in arrival order; a frame analysed before
// (same file, same size and time, same decode) is answered at once. A detection that failed
// is kept too, with its note (a bitmap that cannot be had is not). Main thread only; detection runs on workers.
class PortraitVisionCache {
 public:
  static constexpr int kMaxEntries = 32;
  static constexpr int kMaxConcurrentDetections = 2;
  static constexpr double kClosedEyeRatio = 0.19;

  // detector: the dlib one when none is given. pool: where detections run; without one the
  // cache makes its own, and waits for it when destroyed.
  explicit PortraitVisionCache(FaceLandmarkDetection* detector = nullptr, QThreadPool* pool = nullptr);
  ~PortraitVisionCache();
  // The program's cache. Its detections run on a worker pool that the application's end drains,
  // so none is still using the detector's models while the program's globals are torn down.
  static PortraitVisionCache& shared();

  // None only when `cancelled` said yes before the result was ready.
  QCoro::Task<std::optional<PortraitVisionAnalysisResult>> analyze(BurstProDecodedImage frame,
                                                                     std::function<bool()> cancelled = {});

  int count() const { return int(entries_.size()); }
  const QStringList& order() const { return order_; }
  const VisionConcurrencyLimiter& limiter() const { return limiter_; }
  // Detections started so far, for the tests.
  int detectionsStarted() const { return detections_; }

  static QString cacheKey(const BurstProDecodedImage& frame);
  static std::optional<double> computeEyeAspectRatio(const QList<QPointF>& region);
  static std::pair<EyeOpennessJudgement, QString> evaluateEyeFromEARs(float confidence, const QRectF& boundingBox,
                                                                      std::optional<double> leftEAR,
                                                                      std::optional<double> rightEAR,
                                                                      std::optional<float> quality);
  static QPointF eyeFocusNormalizedTopLeft(QPointF visionPoint);
  // The result of a detector's report for that frame.
  static PortraitVisionAnalysisResult summarize(const BurstProDecodedImage& frame, const FaceDetectionReport& report);
  static PortraitVisionAnalysisResult failed(const BurstProDecodedImage& frame, const QString& note);

 private:
  void touch(const QString& key);
  void store(const QString& key, const PortraitVisionAnalysisResult& result);

  FaceLandmarkDetection& detector_;
  std::unique_ptr<QThreadPool> ownPool_;
  QThreadPool* pool_;
  QHash<QString, PortraitVisionAnalysisResult> entries_;
  QStringList order_;
  VisionConcurrencyLimiter limiter_{kMaxConcurrentDetections};
  int detections_ = 0;
};
