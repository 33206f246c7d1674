/*
 * Turns a decoded frame into face and eye judgements and remembers them by a key built from the
 * frame. A call to analyze first looks the key up, then waits for a limiter slot, looks again, and
 * runs the detector on a pool thread. Back from the worker, summarize converts the detector's
 * report into faces ordered by size, each with eye ratios, a judgement and a focus point, and the
 * result is stored. The entry table and the usage order change together, through touch and store.
 * Detector coordinates are fractions with y pointing up, while focus points have y pointing down.
 */
#include "PortraitVisionCache.h"

#include "BurstVolumePaths.h"

#include "core/WorkerPool.h"
#include "platform/DlibFaceLandmarkDetector.h"

#include <QDateTime>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <numeric>

namespace {

const QString kNoBitmap = QStringLiteral("无法获取位图进行人脸检测（未判定）");
// Ends in a colon because analyze appends the detector's error text.
const QString kDetectionFailed = QStringLiteral("本地人脸检测失败（未判定）：");
const QString kNoFace = QStringLiteral("当前画面未检出清晰人脸，可手动缩放检查");

double area(const QRectF& r) { return r.width() * r.height(); }

// The list must not be empty, as the sum is divided by its size; summarize skips empty regions for
// this reason.
QPointF mean(const QList<QPointF>& points) {
  QPointF sum;
  for (const auto& p : points) sum += p;
  return sum / double(points.size());
}

}  // namespace

// The pool pointer reads ownPool_, which works because ownPool_ is declared, and so initialised,
// before it.
PortraitVisionCache::PortraitVisionCache(FaceLandmarkDetection* detector, QThreadPool* pool)
    : detector_(detector ? *detector : DlibFaceLandmarkDetector::shared()),
      ownPool_(pool ? nullptr : new QThreadPool),
      pool_(pool ? pool : ownPool_.get()) {
  if (ownPool_) {
    ownPool_->setMaxThreadCount(kMaxConcurrentDetections);
    ownPool_->setThreadPriority(QThread::LowPriority);
  }
}

// Workers hold a bare pointer to the detector, so a private pool is drained first. A pool passed
// in is not waited for here.
PortraitVisionCache::~PortraitVisionCache() {
  if (ownPool_) ownPool_->waitForDone();
}

PortraitVisionCache& PortraitVisionCache::shared() {
  // Never destroyed, like its pool: a detection may still be running when the program ends.
  static auto* cache = new PortraitVisionCache(nullptr, &WorkerPool::make(kMaxConcurrentDetections, QThread::LowPriority));
  return *cache;
}

QString PortraitVisionCache::cacheKey(const BurstProDecodedImage& frame) {
  const QString size = QString::number(frame.pixelWidth) + QLatin1Char('x') + QString::number(frame.pixelHeight);
  // A preview of a frame on a card or drive is keyed without touching that disk.
  const bool external = frame.path.startsWith(QLatin1String("/Volumes/")) ||
                        BurstVolumePaths::volumeBucket(frame.path).isExternalVolume;
  if (external && !frame.isOriginalFullResolution) return frame.path + QStringLiteral("|preview|") + size;
  // Size and modification time are part of the key, so a file rewritten in place is analysed
  // afresh. A file that does not exist contributes 0 for both.
  const QFileInfo info(frame.path);
  const qint64 bytes = info.exists() ? info.size() : 0;
  const qint64 millis = info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0;
  return frame.path + QLatin1Char('|') + QString::number(bytes) + QLatin1Char('|') + QString::number(millis) +
         QLatin1Char('|') + size + QLatin1Char('|') + (frame.isOriginalFullResolution ? QLatin1Char('1') : QLatin1Char('0'));
}

// Height over width of the points' bounding box, in fractions of the face box: points spanning
// 0.20 by 0.05 give 0.25. Fewer than four points, or a width under 0.03, give no ratio, which also
// keeps the division away from zero.
std::optional<double> PortraitVisionCache::computeEyeAspectRatio(const QList<QPointF>& region) {
  if (region.size() < 4) return std::nullopt;
  double minX = region[0].x(), maxX = minX, minY = region[0].y(), maxY = minY;
  for (const auto& p : region) {
    minX = std::min(minX, p.x());
    maxX = std::max(maxX, p.x());
    minY = std::min(minY, p.y());
    maxY = std::max(maxY, p.y());
  }
  const double width = maxX - minX;
  if (width < 0.03) return std::nullopt;
  return (maxY - minY) / width;
}

// Checks run from the least reliable input on: a small or uncertain face is undetermined whatever
// its ratios, then a face with no ratio at all. Otherwise the mean of the ratios present decides,
// so one measured eye is enough. Ratios of 0.15 and 0.21 average 0.18, below 0.19, and read as
// suspected closed. Every answer carries its evidence text.
std::pair<EyeOpennessJudgement, QString> PortraitVisionCache::evaluateEyeFromEARs(float confidence,
                                                                                  const QRectF& box,
                                                                                  std::optional<double> leftEAR,
                                                                                  std::optional<double> rightEAR,
                                                                                  std::optional<float> quality) {
  QString base = QStringLiteral("人脸置信 %1 · 占比 %2%")
                     .arg(double(confidence), 0, 'f', 2)
                     .arg(box.width() * box.height() * 100, 0, 'f', 1);
  if (quality) base += QStringLiteral(" · 抓拍质量参考 %1").arg(double(*quality), 0, 'f', 2);
  if (box.width() < 0.045 || confidence < 0.7f || box.height() < 0.045) {
    return {EyeOpennessJudgement::undetermined, base + QStringLiteral(" · 人脸置信度或尺寸不足，未判定眼部开闭")};
  }
  if (!leftEAR && !rightEAR) {
    return {EyeOpennessJudgement::undetermined, base + QStringLiteral(" · 未能稳定提取眼部轮廓关键点，未判定")};
  }
  double sum = 0;
  int n = 0;
  for (const auto& ear : {leftEAR, rightEAR}) {
    if (ear) {
      sum += *ear;
      ++n;
    }
  }
  // At least one ratio is present after the check above, so n is 1 or 2.
  const double meanEAR = sum / n;
  const auto shown = [](std::optional<double> ear) {
    return ear ? QString::number(*ear, 'f', 2) : QString(QChar(0x2014));
  };
  const QString evidence = base + QStringLiteral(" · 左/右眼纵横比 ") + shown(leftEAR) + QLatin1Char('/') + shown(rightEAR);
  if (meanEAR < kClosedEyeRatio) return {EyeOpennessJudgement::suspectedClosed, evidence + QStringLiteral("（疑似闭眼）")};
  return {EyeOpennessJudgement::openReference, evidence};
}

// Flips y from bottom-up to top-down and clamps both axes into the image: (0.3, 0.8) becomes (0.3,
// 0.2).
QPointF PortraitVisionCache::eyeFocusNormalizedTopLeft(QPointF visionPoint) {
  return {std::clamp(visionPoint.x(), 0.0, 1.0), std::clamp(1 - visionPoint.y(), 0.0, 1.0)};
}

// A result with no faces and the given note; summarize also starts from it.
PortraitVisionAnalysisResult PortraitVisionCache::failed(const BurstProDecodedImage& frame, const QString& note) {
  return {frame.path, frame.pixelWidth, frame.pixelHeight, frame.isOriginalFullResolution, {}, note};
}

PortraitVisionAnalysisResult PortraitVisionCache::summarize(const BurstProDecodedImage& frame,
                                                            const FaceDetectionReport& report) {
  PortraitVisionAnalysisResult result = failed(frame, kNoFace);
  QList<FaceLandmarkObservation> faces = report.faces;
  // Largest face first, so id 0 is the biggest. The stable sort keeps the detector's order for
  // equal areas.
  std::stable_sort(faces.begin(), faces.end(), [](const auto& a, const auto& b) {
    return area(a.boundingBox) > area(b.boundingBox);
  });
  for (int i = 0; i < faces.size(); ++i) {
    const FaceLandmarkObservation& face = faces[i];
    PortraitFaceObservationSummary summary;
    summary.id = i;
    summary.visionBoundingBox = face.boundingBox;
    summary.confidence = face.confidence;

    // Quality readings come with boxes of their own and are matched by overlap, intersection over
    // union. Starting at 0.25 leaves a face without a quality when nothing overlaps enough. Two
    // 0.2 by 0.2 boxes shifted sideways by 0.1 share 0.02 of a 0.06 union, about 0.33, and match.
    double best = 0.25;
    for (const auto& q : report.qualities) {
      if (!q.boundingBox.intersects(face.boundingBox)) continue;
      const double inter = area(q.boundingBox.intersected(face.boundingBox));
      const double denominator = area(face.boundingBox) + area(q.boundingBox) - inter;
      const double iou = denominator > 0 ? inter / denominator : 0;
      if (iou >= best) {
        best = iou;
        summary.faceCaptureQuality = q.quality;
      }
    }

    summary.leftEyeAspectRatio = computeEyeAspectRatio(face.leftEye);
    summary.rightEyeAspectRatio = computeEyeAspectRatio(face.rightEye);

    const QRectF& box = face.boundingBox;
    QList<QPointF> points;
    // Each region found counts as one point, however many landmarks it has, so a dense eye outline
    // does not outweigh a pupil. Landmarks are fractions of the face box and are mapped to the
    // image here.
    for (const auto* region : {&face.leftPupil, &face.rightPupil, &face.leftEye, &face.rightEye}) {
      if (region->isEmpty()) continue;
      const QPointF m = mean(*region);
      points << QPointF(box.x() + m.x() * box.width(), box.y() + m.y() * box.height());
    }
    // Without any eye landmark, the focus falls 62% up the box: a box from y 0.4 with height 0.2
    // gives 0.524, or 0.476 from the top.
    const QPointF vision = points.isEmpty() ? QPointF(box.center().x(), box.y() + 0.62 * box.height()) : mean(points);
    summary.eyeFocusTopLeft = eyeFocusNormalizedTopLeft(vision);

    std::tie(summary.judgement, summary.evidenceText) =
        evaluateEyeFromEARs(face.confidence, box, summary.leftEyeAspectRatio, summary.rightEyeAspectRatio,
                            summary.faceCaptureQuality);
    result.faces << summary;
  }
  if (!result.faces.isEmpty()) {
    result.statusNote = QStringLiteral("已定位 %1 张人脸（仅参考辅助，不自动淘汰）").arg(result.faces.size());
  }
  return result;
}

// The front of the list is the key unused for longest, which store evicts first.
void PortraitVisionCache::touch(const QString& key) {
  order_.removeAll(key);
  order_.append(key);
}

void PortraitVisionCache::store(const QString& key, const PortraitVisionAnalysisResult& result) {
  entries_.insert(key, result);
  touch(key);
  while (order_.size() > kMaxEntries) entries_.remove(order_.takeFirst());
}

QCoro::Task<std::optional<PortraitVisionAnalysisResult>> PortraitVisionCache::analyze(BurstProDecodedImage frame,
                                                                                        std::function<bool()> cancelled) {
  const auto isCancelled = [&] { return cancelled && cancelled(); };
  const QString key = cacheKey(frame);
  // A cached answer needs no slot and is returned even when the caller has cancelled.
  if (const auto it = entries_.constFind(key); it != entries_.constEnd()) {
    touch(key);
    co_return *it;
  }
  auto slot = limiter_.acquire();
  co_await std::move(slot);
  // Every way out from here gives the slot back.
  struct Release {
    VisionConcurrencyLimiter& limiter;
    ~Release() { limiter.release(); }
  } release{limiter_};

  // Another call may have stored the same key while this one waited for its slot.
  if (const auto it = entries_.constFind(key); it != entries_.constEnd()) {
    touch(key);
    co_return *it;
  }
  if (isCancelled()) co_return std::nullopt;
  if (frame.image.isNull()) co_return failed(frame, kNoBitmap);

  ++detections_;
  FaceLandmarkDetection* detector = &detector_;
  // The worker gets its own QImage handle and the detector pointer, so it never touches the
  // cache's members.
  const QImage image = frame.image;
  QFuture<std::variant<FaceDetectionReport, QString>> detection =
      QtConcurrent::run(pool_, [detector, image] { return detector->detect(image); });
  auto outcome = co_await detection;
  // Cancelling does not stop a detection under way; its outcome is dropped without being stored.
  if (isCancelled()) co_return std::nullopt;
  // A failure is kept like any answer: the same bitmap would fail the same way again.
  const auto* error = std::get_if<QString>(&outcome);
  const PortraitVisionAnalysisResult result =
      error ? failed(frame, kDetectionFailed + *error) : summarize(frame, std::get<FaceDetectionReport>(outcome));
  // Stored before the slot is released, so a waiter for the same key finds it in its second
  // lookup.
  store(key, result);
  co_return result;
}
