#pragma once

#include <QMargins>
#include <QWidget>

class DSPillButton;
class NativeApplePhotosStore;

// The floating banner over the grid while an import runs: a ring with the processed share,
// the run's label and counts, and the stop button (disabled once pressed).
class ApplePhotoImportProgressBanner : public QWidget {
  Q_OBJECT
 public:
  explicit ApplePhotoImportProgressBanner(NativeApplePhotosStore& store, QWidget* parent = nullptr);

  // processed ÷ total, at most 1; 0 without a total.
  static double fraction(qint64 processed, qint64 total);
  // Truncated, not rounded: 2 of 3 is 66.
  static int percent(qint64 processed, qint64 total);
  static QString countsLine(qint64 processed, qint64 total, qint64 imported, qint64 failed);

  void refresh();
  DSPillButton* stopButton() const { return stop_; }
  // The banner is 46 high and at most 440 wide; its shadow reaches beyond that, so the widget
  // is larger by room() on each side.
  static constexpr int kHeight = 46;
  static constexpr int kMaxWidth = 440;
  static QMargins room();
  // The banner itself in the widget.
  QRectF frame() const;
  // Places the banner 10 below the top of `host`'s area, centred.
  void placeIn(const QRect& host);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeStop();

  NativeApplePhotosStore& store_;
  DSPillButton* stop_;
};
