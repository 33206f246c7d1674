#pragma once

#include "GalleryStack.h"
#include "PhotoExifSummary.h"
#include "RGBHistogramData.h"

#include "design/DynamicColor.h"

#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <vector>

class CameraSpecPlaqueView;
class PhotoRGBHistogramView;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The preview's inspector column, 300 wide: the histogram, the camera plaque, the capture
// card (with the RAW section for a stack with RAW) and the file path.
class PreviewInspectorView : public QScrollArea {
  Q_OBJECT
 public:
  static constexpr int kWidth = 300;
  struct Row {
    QString label;
    QString value;
    bool operator==(const Row&) const = default;
  };

  explicit PreviewInspectorView(QWidget* parent = nullptr);

  // showingRaw and comparing as the preview holds them.
  void setContent(const GalleryStack& stack, bool showingRaw, bool comparing, const PhotoExifSummary& exif,
                  const QString& activeFilePath);
  void setHistogram(const RGBHistogramData& data);
  // No picture to measure: the histogram stops waiting and says so.
  // The RAW section's link ("查看 RAW" / "返回 JPG").
  std::function<void()> onToggleRaw;

  // The capture card's rows, then the RAW section's rows (none without RAW).
  static std::vector<Row> captureRows(const GalleryStack& stack, bool showingRaw, bool comparing,
                                      const PhotoExifSummary& exif);
  static std::vector<Row> rawRows(const GalleryStack& stack);
  static QString cameraText(const GalleryStack& stack);

  PhotoRGBHistogramView& histogram() const { return *histogram_; }
  CameraSpecPlaqueView& plaque() const { return *plaque_; }
  QPushButton& rawLink() const { return *rawLink_; }
  QWidget& rawSection() const { return *rawSection_; }
  QString pathText() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* label(const QFont& font, const DynamicColor& tone, bool selectable = false);
  void fillRows(QVBoxLayout* layout, const std::vector<Row>& rows);
  void retone();

  PhotoRGBHistogramView* histogram_;
  CameraSpecPlaqueView* plaque_;
  QWidget* captureCard_;
  QVBoxLayout* captureRows_;
  QWidget* rawSection_;
  QLabel* rawTitle_;
  QPushButton* rawLink_;
  QVBoxLayout* rawRows_;
  QWidget* pathCard_;
  QLabel* path_;
  std::vector<std::pair<QPointer<QLabel>, DynamicColor>> tones_;
  std::vector<Row> shownRows_, shownRawRows_;
};
