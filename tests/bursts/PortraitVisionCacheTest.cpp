/*
 * Checks how face detections become judgements, evidence texts and eye points, and how those
 * results are remembered. The first tests call the static functions on hand-made observations, so
 * each limit can be hit exactly. The later ones drive the asynchronous analysis through a fake
 * detector that counts its calls and can block, which shows what is answered from memory, how many
 * detections overlap and what a cancelled caller receives. The last runs the cache's default
 * detector on generated portraits.
 */
#include "bursts/PortraitVisionCache.h"

#include "platform/DlibFaceLandmarkDetector.h"

#include "BurstProFixtures.h"
#include "EventLoop.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// Six outline points of an eye `width` wide and `height` open, around (x, y) of the face box.
QList<QPointF> eye(double x, double y, double width, double height) {
  // Order is left corner, two upper points, right corner, two lower points, with y growing
  // upwards. For eye(0.5, 0.5, 0.2, 0.06) the corners are at x 0.4 and 0.6 and the lids at y 0.53
  // and 0.47, so the aspect ratio is 0.06 / 0.2 = 0.3.
  return {{x - width / 2, y},      {x - width / 4, y + height / 2}, {x + width / 4, y + height / 2},
          {x + width / 2, y},      {x + width / 4, y - height / 2}, {x - width / 4, y - height / 2}};
}

// Openness is the aspect ratio in box units, since the height is the width 0.2 times it: 0.3 gives
// an eye 0.06 high.
FaceLandmarkObservation face(QRectF box, float confidence = 0.9f, double openness = 0.3) {
  FaceLandmarkObservation f;
  f.boundingBox = box;
  f.confidence = confidence;
  f.leftEye = eye(0.65, 0.6, 0.2, 0.2 * openness);
  f.rightEye = eye(0.35, 0.6, 0.2, 0.2 * openness);
  return f;
}

// Answers a fixed report; can hold every detection until released.
class FakeDetector : public FaceLandmarkDetection {
 public:
  // Waiting gives up the mutex, so a second detection can enter and be counted while the first is
  // held; that is how peak can exceed 1. A set error wins over the report.
  std::variant<FaceDetectionReport, QString> detect(const QImage&) override {
    std::unique_lock lock(mutex);
    ++running;
    peak = std::max(peak, running);
    ++calls;
    released.wait(lock, [&] { return !hold; });
    --running;
    if (error) return *error;
    return report;
  }
  void release() {
    {
      // Changing hold under the mutex keeps a detection from checking the old value and then
      // sleeping through the notification.
      std::lock_guard lock(mutex);
      hold = false;
    }
    released.notify_all();
  }
  int runningNow() {
    std::lock_guard lock(mutex);
    return running;
  }

  FaceDetectionReport report;
  std::optional<QString> error;
  bool hold = false;
  std::mutex mutex;
  std::condition_variable released;
  int running = 0;
  int peak = 0;
  std::atomic<int> calls{0};
};

// Here the bitmap really has the declared size, and w, h and full all become part of the cache
// key.
BurstProDecodedImage frame(const QString& path, int w = 64, int h = 48, bool full = false) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::gray);
  return {path, image, w, h, full};
}

}  // namespace

TEST(PortraitVisionCache, EyeAspectRatioNeedsFourPointsAndSomeWidth) {
  EXPECT_FALSE(PortraitVisionCache::computeEyeAspectRatio({{0, 0}, {0.1, 0.02}, {0.2, 0}}));
  // Six points and a ratio of 0.5, yet refused: the eye is only 0.02 wide.
  EXPECT_FALSE(PortraitVisionCache::computeEyeAspectRatio(eye(0.5, 0.5, 0.02, 0.01)));
  EXPECT_NEAR(*PortraitVisionCache::computeEyeAspectRatio(eye(0.5, 0.5, 0.2, 0.06)), 0.3, 1e-9);
}

TEST(PortraitVisionCache, JudgementsAndTheirEvidence) {
  const QRectF big(0.2, 0.2, 0.3, 0.4);
  // The first two rows fail on size (0.04 wide) and on confidence (0.69), although both eyes read
  // 0.3; a confidence of 0.7 is already enough. When one eye has no ratio, the other decides alone
  // and a dash takes the missing place.
  const struct {
    float confidence;
    QRectF box;
    std::optional<double> left, right;
    EyeOpennessJudgement judgement;
    QString evidenceEnd;
  } cases[] = {
      {0.9f, {0.2, 0.2, 0.04, 0.4}, 0.3, 0.3, EyeOpennessJudgement::undetermined, " · 人脸置信度或尺寸不足，未判定眼部开闭"},
      {0.69f, big, 0.3, 0.3, EyeOpennessJudgement::undetermined, " · 人脸置信度或尺寸不足，未判定眼部开闭"},
      {0.7f, big, 0.3, 0.3, EyeOpennessJudgement::openReference, " · 左/右眼纵横比 0.30/0.30"},
      {0.9f, big, std::nullopt, std::nullopt, EyeOpennessJudgement::undetermined, " · 未能稳定提取眼部轮廓关键点，未判定"},
      {0.9f, big, 0.15, std::nullopt, EyeOpennessJudgement::suspectedClosed, "0.15/—（疑似闭眼）"},
      {0.9f, big, 0.18, 0.21, EyeOpennessJudgement::openReference, "0.18/0.21"},
  };
  for (const auto& c : cases) {
    const auto [judgement, evidence] =
        PortraitVisionCache::evaluateEyeFromEARs(c.confidence, c.box, c.left, c.right, std::nullopt);
    EXPECT_EQ(judgement, c.judgement) << evidence.toStdString();
    EXPECT_TRUE(evidence.endsWith(c.evidenceEnd)) << evidence.toStdString();
    EXPECT_TRUE(evidence.startsWith(QStringLiteral("人脸置信 %1 · 占比").arg(double(c.confidence), 0, 'f', 2)));
  }
  EXPECT_TRUE(PortraitVisionCache::evaluateEyeFromEARs(0.9f, big, 0.3, 0.3, 0.5f)
                  .second.contains(QStringLiteral(" · 抓拍质量参考 0.50")));
}

// Faces come largest first; capture quality from the best overlap of at least 0.25; the eye
// point from the outlines, else at 62 % of the box; and the result's note.
TEST(PortraitVisionCache, SummarizesAReport) {
  FaceDetectionReport report;
  // Binary fractions, so the overlaps are exact.
  report.faces << face({0.125, 0.125, 0.125, 0.25}) << face({0.5, 0.25, 0.25, 0.5}, 0.9f, 0.1);
  FaceLandmarkObservation bare = face({0.75, 0.75, 0.125, 0.125});
  bare.leftEye.clear();
  bare.rightEye.clear();
  report.faces << bare;
  // IoU 0.25 with the big face (a box a quarter its area inside it); about 0.2 with the small one.
  report.qualities << FaceCaptureQualityObservation{{0.5, 0.25, 0.25, 0.125}, 0.6f}
                   << FaceCaptureQualityObservation{{0.125, 0.125, 0.125, 0.05}, 0.9f};
  const auto result = PortraitVisionCache::summarize(frame("/p.jpg"), report);
  ASSERT_EQ(result.faces.size(), 3);
  EXPECT_EQ(result.statusNote, "已定位 3 张人脸（仅参考辅助，不自动淘汰）");
  EXPECT_EQ(result.faces[0].visionBoundingBox, QRectF(0.5, 0.25, 0.25, 0.5));
  // Ids follow the sorted order, not the report's: this face was added second.
  EXPECT_EQ(result.faces[0].id, 0);
  EXPECT_EQ(result.faces[0].faceCaptureQuality, 0.6f);
  EXPECT_EQ(result.faces[0].judgement, EyeOpennessJudgement::suspectedClosed);
  // The 0.9 quality box overlaps this face by only 0.00625 / 0.03125 = 0.2, so its value is
  // dropped.
  EXPECT_FALSE(result.faces[1].faceCaptureQuality);
  EXPECT_EQ(result.faces[1].judgement, EyeOpennessJudgement::openReference);
  // Eyes at 0.6 of the box height from its bottom, flipped to a top-left origin.
  EXPECT_NEAR(result.faces[0].eyeFocusTopLeft.x(), 0.5 + 0.5 * 0.25, 1e-9);
  // The eye centres average 0.5 across and 0.6 up the box, which gives x 0.625 and y 1 - 0.55 =
  // 0.45.
  EXPECT_NEAR(result.faces[0].eyeFocusTopLeft.y(), 1 - (0.25 + 0.6 * 0.5), 1e-9);
  EXPECT_NEAR(result.faces[2].eyeFocusTopLeft.x(), 0.8125, 1e-9);
  // Without outlines x is the box's middle, and y is 1 - (0.75 + 0.0775) = 0.1725.
  EXPECT_NEAR(result.faces[2].eyeFocusTopLeft.y(), 1 - (0.75 + 0.62 * 0.125), 1e-9);
  EXPECT_EQ(PortraitVisionCache::summarize(frame("/p.jpg"), {}).statusNote, "当前画面未检出清晰人脸，可手动缩放检查");
}

TEST(PortraitVisionCache, KeepsThe32UsedLastAndKeepsFailuresToo) {
  FakeDetector detector;
  detector.report.faces << face({0.3, 0.3, 0.3, 0.3});
  PortraitVisionCache cache(&detector);
  // Each analysis is awaited before the next starts, so the order of use is certain and /f/0.jpg
  // is the oldest when the 33rd arrives.
  for (int i = 0; i < 33; ++i) ASSERT_TRUE(await(cache.analyze(frame(QStringLiteral("/f/%1.jpg").arg(i)))));
  EXPECT_EQ(cache.count(), 32);
  EXPECT_EQ(detector.calls, 33);
  // The first was pushed out; the second is answered from memory.
  await(cache.analyze(frame("/f/1.jpg")));
  EXPECT_EQ(detector.calls, 33);
  await(cache.analyze(frame("/f/0.jpg")));
  EXPECT_EQ(detector.calls, 34);
  // Another decode of the same file is another key.
  await(cache.analyze(frame("/f/1.jpg", 640, 480, true)));
  EXPECT_EQ(detector.calls, 35);

  detector.error = QStringLiteral("模型未就绪");
  const auto failed = await(cache.analyze(frame("/f/x.jpg")));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->statusNote, "本地人脸检测失败（未判定）：模型未就绪");
  // With the error gone a new detection would find a face, so the old note below can only come
  // from memory.
  detector.error.reset();
  // Answered from memory: the same note, no second detection.
  const auto again = await(cache.analyze(frame("/f/x.jpg")));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->statusNote, "本地人脸检测失败（未判定）：模型未就绪");
  EXPECT_TRUE(again->faces.isEmpty());
  EXPECT_EQ(detector.calls, 36);
}

TEST(PortraitVisionCache, TwoDetectionsAtOnceAndACancelledCallerGetsNothing) {
  FakeDetector detector;
  detector.hold = true;
  PortraitVisionCache cache(&detector);
  bool cancelThird = false;
  int done = 0;
  // Starts out filled, so finding it empty at the end proves the cancelled call really returned
  // nothing.
  std::optional<PortraitVisionAnalysisResult> third{PortraitVisionAnalysisResult{}};
  // The path is taken by value because the coroutine outlives the call's temporary string. The
  // reference captures live in the lambda object, so run must stay alive until all three have
  // finished.
  auto run = [&](QString path, bool cancellable) -> QCoro::Task<> {
    const BurstProDecodedImage image = frame(path);
    std::function<bool()> cancelled = [&, cancellable] { return cancellable && cancelThird; };
    auto analysis = cache.analyze(image, std::move(cancelled));
    auto r = co_await std::move(analysis);
    if (cancellable) third = r;
    ++done;
  };
  // The returned tasks are dropped: QCoro tasks start at once and carry on by themselves, and done
  // tells when they end.
  run("/a.jpg", false);
  run("/b.jpg", false);
  run("/c.jpg", true);
  ASSERT_TRUE(runUntil([&] { return detector.runningNow() == 2; }));
  EXPECT_EQ(cache.limiter().waiting(), 1);
  // Must come before the release; otherwise a free slot could let the third start detecting before
  // it sees the cancellation.
  cancelThird = true;
  detector.release();
  ASSERT_TRUE(runUntil([&] { return done == 3; }));
  EXPECT_EQ(detector.peak, 2);
  EXPECT_EQ(detector.calls, 2);  // the third was cancelled before its turn came
  EXPECT_FALSE(third);
  EXPECT_EQ(cache.limiter().running(), 0);
  // The cancelled analysis leaves no entry behind.
  EXPECT_EQ(cache.count(), 2);
}

TEST(PortraitVisionCache, ACacheKeyStatsLocalFilesOnly) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.jpg");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("12345");
  // Closing flushes the five bytes to disk, so the size in the key is 5.
  f.close();
  const QString key = PortraitVisionCache::cacheKey(frame(path, 1200, 800));
  EXPECT_TRUE(key.startsWith(path + "|5|")) << key.toStdString();
  EXPECT_TRUE(key.endsWith("|1200x800|0"));
  // A path under /Volumes gets no file size: a preview's key says so in words, and a full decode
  // puts zeros in those places.
  EXPECT_EQ(PortraitVisionCache::cacheKey(frame("/Volumes/Card/DSC_1.NEF", 1200, 800)),
            "/Volumes/Card/DSC_1.NEF|preview|1200x800");
  EXPECT_TRUE(PortraitVisionCache::cacheKey(frame("/Volumes/Card/DSC_1.NEF", 6000, 4000, true)).endsWith("|0|0|6000x4000|1"));
}

// The real detector over a portrait: the face is found, its eyes read open; with the eyes
// painted shut they read closed.
TEST(PortraitVisionCache, DlibFindsTheFaceAndTellsOpenFromShutEyes) {
  QTemporaryDir dir;
  // Two frames are written, and the one at index 1 has its eyes shut.
  const QStringList frames = burstfixtures::writePortraitBurst(dir.path(), 2, {1}, 1600);
  ASSERT_EQ(frames.size(), 2) << "needs " << burstfixtures::portraitSource().toStdString();
  PortraitVisionCache cache;
  const auto analyse = [&](const QString& path) {
    QImage image(path);
    return await(cache.analyze({path, image, image.width(), image.height(), true}));
  };
  const auto open = analyse(frames[0]);
  ASSERT_TRUE(open && !open->faces.isEmpty()) << (open ? open->statusNote.toStdString() : "");
  EXPECT_EQ(open->faces[0].judgement, EyeOpennessJudgement::openReference) << open->faces[0].evidenceText.toStdString();
  const auto shut = analyse(frames[1]);
  ASSERT_TRUE(shut && !shut->faces.isEmpty());
  EXPECT_EQ(shut->faces[0].judgement, EyeOpennessJudgement::suspectedClosed) << shut->faces[0].evidenceText.toStdString();
  // The eyes sit in the upper half of the face box.
  const QRectF box = open->faces[0].visionBoundingBox;
  const QPointF eyes = open->faces[0].eyeFocusTopLeft;
  EXPECT_GT(eyes.x(), box.left());
  EXPECT_LT(eyes.x(), box.right());
  // The box counts y from the bottom and the eye point from the top, hence the 1 - ...; the eyes
  // must lie more than 45 % of the way up the box.
  EXPECT_LT(eyes.y(), 1 - (box.y() + box.height() * 0.45));
}
