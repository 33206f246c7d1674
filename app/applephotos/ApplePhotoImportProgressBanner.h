#pragma once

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
  QSize sizeHint() const override { return {440, 46}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  NativeApplePhotosStore& store_;
  DSPillButton* stop_;
};
