#include "cull/CullAnalysis.h"

#include "base/PathText.h"
#include "journal/Operations.h"
#include "scene/FrameQuality.h"
#include "media/MediaProbe.h"
#include "media/PngChunks.h"
#include "media/ThumbnailRenderer.h"
#include "scene/SceneClassifier.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include <vips/vips8>

namespace orvane {

namespace {

constexpr const char* kCascades = "/usr/share/opencv4/haarcascades/";
// Laplacian variance of a crisp frame at the measuring size; a lone frame is judged by it.
constexpr double kCrispDetail = 400.0;
constexpr double kFullResolutionPixels = 20e6;
// The smallest face (pixels at the measuring size) whose eyes can be judged.
constexpr int kJudgedFace = 80;
// The long edge faces are looked for at.
constexpr int kFaceEdge = 640;
constexpr int kMeasuringThreads = 4;
// Straight edges this near level are taken for a horizon; at this tilt its score is 0.
constexpr double kHorizonSearchDegrees = 20.0;
constexpr double kHorizonZeroDegrees = 5.0;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double round3(double v) { return std::round(v * 1000.0) / 1000.0; }

// The face and eye detectors keep state: one set per thread.
struct Detectors {
  cv::CascadeClassifier face;
  cv::CascadeClassifier eye;
  Detectors() {
    face.load(std::string(kCascades) + "haarcascade_frontalface_default.xml");
    eye.load(std::string(kCascades) + "haarcascade_eye.xml");
  }
};

Detectors& detectors() {
  thread_local Detectors d;
  return d;
}

// Whether a face the cascade found shows skin: the cascade alone also finds faces in
// textures such as foliage, gravel or fabric.
bool showsSkin(const cv::Mat& bgr, const cv::Rect& face) {
  const cv::Rect inner(face.x + face.width / 4, face.y + face.height / 4, face.width / 2, face.height / 2);
  cv::Mat ycrcb;
  cv::cvtColor(bgr(inner), ycrcb, cv::COLOR_BGR2YCrCb);
  cv::Mat skin;
  cv::inRange(ycrcb, cv::Scalar(0, 133, 77), cv::Scalar(255, 173, 127), skin);
  return cv::countNonZero(skin) >= static_cast<int>(skin.total() * 0.3);
}

// Faces are looked for in the small copy (`scale` of the picture; the cascade's cost grows
// with the area), their eyes in the measuring size.
void measureFaces(const cv::Mat& bgr, const cv::Mat& gray, const cv::Mat& small, double scale,
                  CullAnalysis::Measure& m) {
  Detectors& d = detectors();
  if (d.face.empty()) return;
  cv::Mat equalized;
  cv::equalizeHist(small, equalized);
  std::vector<cv::Rect> found;
  const int smallest = std::max(24, std::min(small.rows, small.cols) / 12);
  d.face.detectMultiScale(equalized, found, 1.1, 5, 0, cv::Size(smallest, smallest));
  std::vector<cv::Rect> faces;
  const cv::Rect frame(0, 0, gray.cols, gray.rows);
  for (const cv::Rect& f : found) {
    const cv::Rect full = cv::Rect(static_cast<int>(f.x / scale), static_cast<int>(f.y / scale),
                                   static_cast<int>(f.width / scale), static_cast<int>(f.height / scale)) &
                          frame;
    if (full.area() > 0 && showsSkin(bgr, full)) faces.push_back(full);
  }
  m.faces = static_cast<int>(faces.size());
  double open = 0;
  int judged = 0;
  const int margin = std::max(2, static_cast<int>(2 / scale));
  for (const cv::Rect& f : faces) {
    if (f.x <= margin || f.y <= margin || f.x + f.width >= gray.cols - margin ||
        f.y + f.height >= gray.rows - margin) {
      m.faceCut = true;
    }
    if (f.width < kJudgedFace || d.eye.empty()) continue;
    // Eyes lie in the upper part of a face; the cascade finds open eyes far more readily.
    cv::Mat upper;
    cv::equalizeHist(gray(cv::Rect(f.x, f.y, f.width, f.height * 3 / 5)), upper);
    std::vector<cv::Rect> eyes;
    const int eyeSize = std::max(12, f.width / 8);
    d.eye.detectMultiScale(upper, eyes, 1.1, 4, 0, cv::Size(eyeSize, eyeSize));
    open += std::min<std::size_t>(eyes.size(), 2) / 2.0;
    ++judged;
  }
  if (judged > 0) m.eyesOpen = open / judged;
}

// How level the horizon is, where the frame shows one: the longest straight edge running
// across most of the frame within 20° of level. 1 when level, falling to 0 at 5° of tilt;
// none without such an edge (a portrait, a close-up).
std::optional<double> horizonLevel(const cv::Mat& small) {
  cv::Mat edges;
  cv::Canny(small, edges, 50, 150);
  const double minLength = small.cols * 0.4;
  std::vector<cv::Vec4i> lines;
  cv::HoughLinesP(edges, lines, 1, CV_PI / 720, std::max(20, static_cast<int>(minLength / 2)), minLength,
                  small.cols * 0.02);
  double longest = 0;
  std::optional<double> tilt;
  for (const cv::Vec4i& l : lines) {
    const double dx = l[2] - l[0];
    const double dy = l[3] - l[1];
    double degrees = std::atan2(dy, dx) * 180.0 / CV_PI;
    if (degrees > 90) degrees -= 180;
    if (degrees < -90) degrees += 180;
    const double length = std::hypot(dx, dy);
    if (std::abs(degrees) > kHorizonSearchDegrees || length <= longest) continue;
    longest = length;
    tilt = std::abs(degrees);
  }
  if (!tilt) return std::nullopt;
  return clamp01(1.0 - *tilt / kHorizonZeroDegrees);
}

// The frame's pixels, upright, long edge at most `edge`. Stills are shrunk while they are
// decoded, never through a second compression that would blur what is measured; RAW files
// give their camera preview.
cv::Mat loadFrame(const std::string& path, int edge) {
  if (MediaProbe::kindOf(lastPathComponent(path)) != MediaKind::Photo) return SceneClassifier::loadPixels(path, edge);
  if (!PngChunks::fitTheFile(path)) return {};
  try {
    ThumbnailRenderer::initialise();
    const cv::Mat bgr = SceneClassifier::bgrPixels(
        vips::VImage::thumbnail(path.c_str(), edge, vips::VImage::option()->set("size", VIPS_SIZE_DOWN)));
    if (!bgr.empty()) return bgr;
  } catch (const vips::VError&) {
    vips_error_clear();
  }
  return SceneClassifier::loadPixels(path, edge);
}

}  // namespace

CullAnalysis::Measure CullAnalysis::measure(const cv::Mat& bgr) {
  Measure m;
  if (bgr.empty()) return m;
  m.read = true;
  cv::Mat gray;
  cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);

  // Detail at the measuring size: a subject sharp before a soft background counts as sharp.
  m.detail = FrameQuality::sharpness(gray);

  // Tones and composition need no detail: a small copy is read, and the faces are found in it.
  const double scale = std::min(1.0, static_cast<double>(kFaceEdge) / std::max(gray.rows, gray.cols));
  cv::Mat small;
  cv::resize(gray, small, cv::Size(), scale, scale, cv::INTER_AREA);

  // Exposure: clipping at both ends and the median's distance from the middle grey.
  const FrameTones tones = FrameQuality::tones(small);
  m.lowClip = tones.lowClip;
  m.highClip = tones.highClip;
  m.exposure = FrameQuality::exposure(tones);

  // Composition: the centre of the detail against the centre and the third lines.
  cv::Mat smallLap;
  cv::Laplacian(small, smallLap, CV_32F, 3);
  const cv::Moments mo = cv::moments(cv::abs(smallLap));
  if (mo.m00 > 0) {
    const double cx = mo.m10 / mo.m00 / small.cols;
    const double cy = mo.m01 / mo.m00 / small.rows;
    double nearest = 1;
    for (double x : {1.0 / 3, 0.5, 2.0 / 3}) {
      for (double y : {1.0 / 3, 0.5, 2.0 / 3}) nearest = std::min(nearest, std::hypot(cx - x, cy - y));
    }
    m.composition = clamp01(1.0 - nearest / 0.3);
  }

  m.horizonLevel = horizonLevel(small);
  measureFaces(bgr, gray, small, scale, m);
  return m;
}

std::vector<CullSessions::PhotoAnalysis> CullAnalysis::analyse(const std::vector<Frame>& frames,
                                                               nlohmann::json& analysis) {
  std::vector<Measure> measures(frames.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < frames.size(); i = next++) {
      measures[i] = measure(loadFrame(frames[i].path, kMeasureEdge));
    }
  };
  std::vector<std::thread> threads;
  const std::size_t count = std::min<std::size_t>(kMeasuringThreads, frames.size());
  for (std::size_t t = 1; t < count; ++t) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();
  return score(frames, measures, analysis);
}

std::vector<CullSessions::PhotoAnalysis> CullAnalysis::score(const std::vector<Frame>& frames,
                                                             const std::vector<Measure>& measures,
                                                             nlohmann::json& analysis) {
  double sharpest = 0;
  std::size_t readable = 0;
  for (const Measure& m : measures) {
    if (!m.read) continue;
    sharpest = std::max(sharpest, m.detail);
    ++readable;
  }
  std::vector<CullSessions::PhotoAnalysis> out;
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    const Measure& m = measures[i];
    CullSessions::PhotoAnalysis a;
    a.path = f.path;
    a.metrics = {{"has_raw", f.hasRaw}};
    if (!m.read) {
      a.reasons = {"无法读取"};
      out.push_back(std::move(a));
      continue;
    }
    const double sharp =
        readable > 1 && sharpest > 0 ? m.detail / sharpest : clamp01(m.detail / kCrispDetail);
    a.metrics["norm_sharpness"] = round3(sharp);
    a.metrics["exposure_score"] = round3(m.exposure);
    a.metrics["composition_score"] = round3(m.composition);
    a.metrics["has_face"] = m.faces > 0;
    std::optional<double> resolution;
    if (f.width > 0 && f.height > 0) {
      resolution = clamp01(static_cast<double>(f.width) * static_cast<double>(f.height) / kFullResolutionPixels);
      a.metrics["resolution_score"] = round3(*resolution);
    }
    if (m.eyesOpen) a.metrics["eye_open_score"] = round3(*m.eyesOpen);
    if (m.faces > 0) a.metrics["edge_cut_penalty"] = m.faceCut ? 0.5 : 0.0;
    if (m.horizonLevel) a.metrics["horizon_level_score"] = round3(*m.horizonLevel);

    // Weighted mean of the signals present, less a cut face.
    double sum = 0.45 * sharp + 0.25 * m.exposure + 0.1 * m.composition;
    double weight = 0.8;
    if (resolution) sum += 0.1 * *resolution, weight += 0.1;
    if (m.eyesOpen) sum += 0.1 * *m.eyesOpen, weight += 0.1;
    double score = 100.0 * sum / weight - (m.faceCut ? 8.0 : 0.0);
    a.score = std::round(std::clamp(score, 0.0, 100.0) * 10.0) / 10.0;

    if (readable > 1 && sharp >= 0.999) a.reasons.push_back("组内最清晰");
    else if (sharp >= 0.75) a.reasons.push_back("清晰");
    else if (sharp < 0.4) a.reasons.push_back("对焦偏软");
    if (m.highClip > 0.03) a.reasons.push_back("高光溢出");
    if (m.lowClip > 0.08) a.reasons.push_back("暗部死黑");
    if (m.exposure >= 0.7 && m.highClip <= 0.03 && m.lowClip <= 0.08) a.reasons.push_back("曝光良好");
    if (m.faces > 0) a.reasons.push_back(m.faces == 1 ? "有人脸" : std::to_string(m.faces) + " 张人脸");
    if (m.eyesOpen && *m.eyesOpen < 0.25) a.reasons.push_back("可能闭眼");
    if (m.faceCut) a.reasons.push_back("人脸被裁切");
    if (m.horizonLevel && *m.horizonLevel < 0.5) a.reasons.push_back("水平线倾斜");
    if (!best || a.score > out[*best].score) best = i;
    out.push_back(std::move(a));
  }

  std::string bestPath;
  std::string bestReason = "没有可读取的照片";
  if (best) {
    CullSessions::PhotoAnalysis& b = out[*best];
    b.best = true;
    bestPath = b.path;
    char head[48];
    std::snprintf(head, sizeof head, "技术得分最高（%.0f 分）", b.score);
    bestReason = head;
    for (const auto& r : b.reasons) bestReason += "，" + r;
  }
  analysis = {{"version", kVersion},
              {"analyzed_at", Operations::now()},
              {"best_path", bestPath},
              {"best_reason", bestReason},
              {"photo_count", static_cast<std::int64_t>(frames.size())},
              {"note", "清晰度与组内最清晰的一张相比；曝光看高光、暗部溢出与中间调；只看技术，不替你做决定。"}};
  return out;
}

}  // namespace orvane
