#include "DlibFaceLandmarkDetector.h"

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>

#include <QFile>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Only what the detector itself stands behind: below its own threshold it finds faces in
// badges, patches and foliage, and those must never take the place of the face.
constexpr double kAdjustThreshold = 0.0;

struct Model {
  std::once_flag once;
  std::unique_ptr<dlib::shape_predictor> predictor;
  QString error;
};

Model& modelFor(const QString& path) {
  static std::mutex mutex;
  static std::map<QString, std::unique_ptr<Model>> models;
  std::lock_guard lock(mutex);
  auto& slot = models[path];
  if (!slot) slot = std::make_unique<Model>();
  return *slot;
}

// dlib's frontal detector ships compressed inside the library, and unpacking it takes longer
// than a detection. It is unpacked once; each running detection borrows a copy (a detector keeps
// scratch state while it scans) and puts it back, so worker threads that come and go reuse them.
class DetectorShelf {
 public:
  using Detector = dlib::frontal_face_detector;

  static DetectorShelf& shared() {
    static DetectorShelf shelf;
    return shelf;
  }

  std::unique_ptr<Detector> take() {
    std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
      auto detector = std::move(spare_.back());
      spare_.pop_back();
      return detector;
    }
    if (!unpacked_) unpacked_ = std::make_unique<Detector>(dlib::get_frontal_face_detector());
    return std::make_unique<Detector>(*unpacked_);
  }

  void putBack(std::unique_ptr<Detector> detector) {
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(detector));
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<Detector> unpacked_;
  std::vector<std::unique_ptr<Detector>> spare_;
};

// A grey copy of the picture at most `edge` pixels long, and the scale from it to the picture.
dlib::array2d<unsigned char> greyOf(const QImage& image, int edge, double& scale) {
  QImage grey = image;
  const int longer = std::max(image.width(), image.height());
  scale = 1;
  if (longer > edge) {
    scale = double(longer) / edge;
    // A quick thinning first: averaging all of a 24-MP frame would cost more than the detection.
    if (longer > 2 * edge) grey = grey.scaled(image.size() * (2.0 / scale), Qt::KeepAspectRatio, Qt::FastTransformation);
    grey = grey.scaled(image.size() / scale, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  grey = grey.convertToFormat(QImage::Format_Grayscale8);
  dlib::array2d<unsigned char> out(grey.height(), grey.width());
  for (int y = 0; y < grey.height(); ++y) {
    const uchar* row = grey.constScanLine(y);
    for (int x = 0; x < grey.width(); ++x) out[y][x] = row[x];
  }
  return out;
}

// Sharpness of the face crop (variance of a Laplacian) and its size, as 0…1.
float captureQuality(const dlib::array2d<unsigned char>& grey, const dlib::rectangle& face) {
  const dlib::rectangle crop = face.intersect(dlib::get_rect(grey));
  if (crop.width() < 8 || crop.height() < 8) return 0;
  double sum = 0, sumSq = 0;
  long n = 0;
  for (long y = crop.top() + 1; y < crop.bottom(); ++y) {
    for (long x = crop.left() + 1; x < crop.right(); ++x) {
      const double lap = 4.0 * grey[y][x] - grey[y - 1][x] - grey[y + 1][x] - grey[y][x - 1] - grey[y][x + 1];
      sum += lap;
      sumSq += lap * lap;
      ++n;
    }
  }
  const double mean = sum / std::max(1L, n);
  const double variance = sumSq / std::max(1L, n) - mean * mean;
  const double sharpness = 1 - std::exp(-variance / 250);
  const double size = std::min(1.0, double(crop.width()) / 220);
  return float(std::clamp(0.7 * sharpness + 0.3 * size, 0.0, 1.0));
}

}  // namespace

DlibFaceLandmarkDetector::DlibFaceLandmarkDetector(QString modelPath) : modelPath_(std::move(modelPath)) {}

DlibFaceLandmarkDetector& DlibFaceLandmarkDetector::shared() {
  static DlibFaceLandmarkDetector detector;
  return detector;
}

float DlibFaceLandmarkDetector::confidenceOfScore(double score) {
  // A detection just over the threshold is not sure enough to judge eyes by (below 0.7); a
  // clear one (score 0.5 and up, as faces of any size give) is.
  return float(1 / (1 + std::exp(-4.0 * (score - 0.2))));
}

std::variant<FaceDetectionReport, QString> DlibFaceLandmarkDetector::detect(const QImage& image) {
  Model& model = modelFor(modelPath_);
  std::call_once(model.once, [&] {
    if (!QFile::exists(modelPath_)) {
      model.error = QStringLiteral("缺少人脸关键点模型 %1").arg(modelPath_);
      return;
    }
    try {
      auto predictor = std::make_unique<dlib::shape_predictor>();
      dlib::deserialize(modelPath_.toStdString()) >> *predictor;
      model.predictor = std::move(predictor);
    } catch (const std::exception& e) {
      model.error = QStringLiteral("人脸关键点模型无法读取：%1").arg(QString::fromLocal8Bit(e.what()));
    }
  });
  if (!model.predictor) return model.error;
  if (image.isNull()) return QStringLiteral("空白图像");

  struct Borrowed {
    std::unique_ptr<DetectorShelf::Detector> detector = DetectorShelf::shared().take();
    ~Borrowed() { DetectorShelf::shared().putBack(std::move(detector)); }
  } borrowed;
  double scale = 1;
  const dlib::array2d<unsigned char> grey = greyOf(image, kDetectionEdge, scale);
  const double w = double(grey.nc()), h = double(grey.nr());
  std::vector<dlib::rect_detection> found;
  try {
    (*borrowed.detector)(grey, found, kAdjustThreshold);
  } catch (const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
  }

  FaceDetectionReport report;
  for (const auto& detection : found) {
    const dlib::rectangle r = detection.rect;
    const double left = std::max(0.0, double(r.left())), top = std::max(0.0, double(r.top()));
    const double right = std::min(w, double(r.right() + 1)), bottom = std::min(h, double(r.bottom() + 1));
    if (right <= left || bottom <= top) continue;
    FaceLandmarkObservation face;
    face.boundingBox = QRectF(left / w, 1 - bottom / h, (right - left) / w, (bottom - top) / h);
    face.confidence = confidenceOfScore(detection.detection_confidence);
    const dlib::full_object_detection shape = (*model.predictor)(grey, r);
    // 36–41 outline the subject's right eye, 42–47 the left.
    const auto outline = [&](unsigned long first) {
      QList<QPointF> points;
      for (unsigned long i = first; i < first + 6; ++i) {
        points << QPointF((shape.part(i).x() - left) / (right - left), (bottom - shape.part(i).y()) / (bottom - top));
      }
      return points;
    };
    if (shape.num_parts() == 68) {
      face.leftEye = outline(42);
      face.rightEye = outline(36);
    }
    report.faces << face;
    report.qualities << FaceCaptureQualityObservation{face.boundingBox, captureQuality(grey, r)};
  }
  return report;
}
