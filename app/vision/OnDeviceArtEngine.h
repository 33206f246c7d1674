#pragma once

#include "SceneObservation.h"

#include <QImage>
#include <QString>
#include <QUrl>
#include <QStringList>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class SceneObservationSource;
class TextRecognizer;

// What the device itself sees in a photo, without any network: bounded photo loading, the
// text on signs, scene labels with their Chinese words, and how alike two photos look.
// Everything here is slow and meant for worker threads, except where it says otherwise.
class OnDeviceArtEngine {
 public:
  static constexpr double kMinimumSceneConfidence = 0.24;
  static constexpr int kMaximumSceneTags = 12;
  static constexpr int kMaximumTexts = 5;
  static constexpr int kShortestText = 2;
  static constexpr int kLongestText = 22;

  struct LandmarkClues {
    QStringList texts;      // sign and place texts read from the photo
    QStringList sceneTags;  // English scene labels, "_" read as a blank
    QStringList zhTags;     // their Chinese words
  };

  // A photo at most `maxPixel` on its longer side, upright: a system photo library item
  // ("phasset://<id>") from the library, a file decoded at that size; null when the source
  // cannot be read or the path is empty or names no file.
  static QImage loadHighResImage(const QString& path, int maxPixel = 2048);
  // The same off the calling thread; a file Qt cannot decode (RAW, HEIC) comes as the core
  // service's thumbnail at that size ("api/thumbnail"). Null when neither gives a picture.
  static QCoro::Task<QImage> loadPhoto(QString path, int maxPixel, QUrl serviceBase);

  // The scene labels kept from a classifier's observations: confidence at least 0.24 in the
  // given order, at most 12, "_" turned into a blank.
  static QStringList sceneLabels(const std::vector<SceneObservation>& observations);
  // The texts kept from recognised lines: trimmed, 2 to 22 characters (grapheme clusters),
  // the first five.
  static QStringList keptTexts(const QStringList& lines);

  static LandmarkClues landmarkClues(const QStringList& recognisedLines,
                                     const std::vector<SceneObservation>& observations);

  // Reads the photo's texts with `reader` on a worker thread while `scenes` looks at the photo
  // at `path` (the service's classifier sees photos of the library; others get no tags).
  static QCoro::Task<LandmarkClues> extractLandmarkClues(QImage image, QString path,
                                                         const SceneObservationSource& scenes,
                                                         const TextRecognizer& reader);
  // The same, synchronously, with observations already at hand.
  static LandmarkClues extractLandmarkClues(const QImage& image, const std::vector<SceneObservation>& observations,
                                            const TextRecognizer& reader);

  // 0 for the same picture, larger for less alike ones; nothing when either is null.
  static std::optional<float> visualFeatureDistance(const QImage& a, const QImage& b);
  // Both photos loaded at 512 pixels first.
  static std::optional<float> visualFeatureDistance(const QString& pathA, const QString& pathB);
};
