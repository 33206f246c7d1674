#pragma once

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>
#include <vips/vips8>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// What the index knows of a file besides its pixels.
struct SceneMetadata {
  std::string fileName;
  std::optional<std::string> cameraModel;
  std::string source;  // the "sources" facet word
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
};

// Something seen in a picture, in lower-case English words ("sky", "sunset", "person"), with
// how sure the classifier is (0…1).
struct SceneObservation {
  std::string identifier;
  double confidence = 0;
};

// An offline, deterministic scene classifier: screenshots by their file and screen shape,
// documents by the contrast structure of text, people by face detection (OpenCV's Haar
// cascade, only where skin-like colour is seen), the other scenes by colour, brightness and line statistics. The same file always
// gets the same category. Not thread-safe (the face detector keeps state): one per thread.
class SceneClassifier {
 public:
  static constexpr const char* kUnclassified = "未分类";
  static constexpr const char* kDocuments = "文档与截屏";
  static constexpr const char* kPeople = "人像与纪实";
  static constexpr const char* kNight = "夜景与微光";
  static constexpr const char* kCity = "城市与建筑";
  static constexpr const char* kLandscape = "风光与自然";
  static constexpr const char* kPlants = "植物与花园";
  static constexpr const char* kFood = "静物与美食";
  static constexpr const char* kEveryday = "静物与日常";

  // Debian's opencv-data. Of its frontal cascades this tree-based one still finds faces on a
  // coarse scale pyramid, which a library-wide run over 100,000 photos needs.
  static constexpr const char* kFaceCascade = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt2.xml";

  explicit SceneClassifier(const std::string& faceCascade = kFaceCascade);

  bool detectsFaces() const { return !faces_.empty(); }

  // The category of a picture (8-bit BGR, any size) with its metadata.
  std::string classify(const SceneMetadata& meta, const cv::Mat& bgr);
  // What the same measures see in a picture, strongest first; the stop places' scene tags map
  // these words onto their vocabulary. Empty when nothing stands out.
  std::vector<SceneObservation> observe(const SceneMetadata& meta, const cv::Mat& bgr);
  // Reads the pixels of a file for classifyFile (loadPixels, or a guarded way to it).
  using PixelLoader = std::function<cv::Mat(const std::string& path, int edge)>;
  // The same for a file: a photo, a RAW file's preview or a video's first frame. Empty when
  // the file cannot be read or decoded now.
  std::optional<std::string> classifyFile(const std::string& path, const SceneMetadata& meta);
  std::optional<std::string> classifyFile(const std::string& path, const SceneMetadata& meta, const PixelLoader& load);

  // An upright picture of the file whose longer edge is at most `edge`; empty when unreadable.
  static cv::Mat loadPixels(const std::string& path, int edge);
  // A decoded picture as the 8-bit, three-band BGR pixels OpenCV is given, whatever it holds:
  // grey, grey with alpha, CMYK, 16 bits or a palette. Empty when it cannot be converted.
  static cv::Mat bgrPixels(vips::VImage image);

 private:
  bool hasFace(const cv::Mat& bgr, const cv::Mat& gray);

  cv::CascadeClassifier faces_;
};

}  // namespace orvane
