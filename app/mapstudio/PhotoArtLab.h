#pragma once

#include "vision/SceneObservation.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class TextRecognizer;

// The scene kind of a travel photo, for its caption.
enum class ArtSceneArchetype { CoastalWaterside, MountainForest, HistoricArchitecture, CafeStreet, PortraitMoment, GeneralTravel };

// What the art lab makes of one photo.
struct OnDeviceArtArtifacts {
  QImage originalImage;  // the working image, at most 1800 pixels on its longer side
  std::optional<QImage> subjectCutout;
  bool hasTrueSubjectCutout = false;
  QRectF subjectBoundingRect{0.25, 0.25, 0.5, 0.5};  // fractions of the image, origin top left
  QImage focalCropImage;
  QImage watercolorMiniImage;
  QImage pencilSketchImage;
  std::optional<QImage> silhouetteBackground;
  ArtSceneArchetype archetype = ArtSceneArchetype::GeneralTravel;
  QStringList semanticLabels;
  QStringList recognizedTexts;
  QString poeticTitle;
  QString poeticCaption;
  QColor dominantPaperTint;
  QColor accentColor;
};

// Turns one travel photo into illustration pieces, all on this machine: its scene kind, a title
// and caption, the subject cut out of its background (OpenCV's GrabCut seeded by the most
// salient region, kept only when it covers a sensible share of the picture), a crop around what
// draws the eye, a watercolour miniature, a pencil sketch, background silhouettes and two
// colours. Slow; run it off the GUI thread. Nothing in the program calls it yet.
class PhotoArtLab {
 public:
  static constexpr int kWorkingSide = 1800;

  // `observations`: the scene classifier's, if any (the service classifies library photos).
  static OnDeviceArtArtifacts process(const QImage& photo, const QString& placeName,
                                      const std::vector<SceneObservation>& observations, const TextRecognizer& reader);

  static QString rawValue(ArtSceneArchetype archetype);
  static QSize workingSize(QSize photo);
  static ArtSceneArchetype archetype(const QStringList& labels, const QStringList& texts);
  // (title, caption).
  static std::pair<QString, QString> poeticCaptions(ArtSceneArchetype archetype, const QStringList& zhLabels,
                                                    const QStringList& texts, const QString& place);
  // The most salient region's box (fractions, origin top left), none for a flat picture.
  static std::optional<QRectF> salientBox(const QImage& image);
  // The crop around a salient box, or the centred (0.12, 0.12, 0.76, 0.76).
  static QRectF focalRect(const std::optional<QRectF>& salient);
  // A cut-out's bounds when its shape on a 72 × 72 grid is believable as a subject.
  static std::optional<QRectF> acceptedCutoutBounds(const QImage& cutout);
  // Watercolour miniature from an art source; `isCutout` keeps its alpha (≤ 17 drops to 0).
  static QImage watercolorMini(const QImage& source, bool isCutout);
  static QImage pencilSketch(const QImage& crop);
  static std::optional<QImage> silhouette(const QImage& working);
  // (paper tint, accent).
  static std::pair<QColor, QColor> colours(const QImage& working);
  static OnDeviceArtArtifacts fallback(const QImage& photo, const QString& placeName);
};
