#pragma once

#include <QImage>
#include <QWidget>

// A picture letterboxed on black inside rounded corners: the video's current frame, or a
// still standing in for it. A click asks to play or pause.
class QuickLookVideoFrameView : public QWidget {
  Q_OBJECT
 public:
  explicit QuickLookVideoFrameView(QWidget* parent = nullptr);

  void setImage(const QImage& image);
  const QImage& image() const { return image_; }

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QImage image_;
};
