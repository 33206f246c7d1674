#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

// Pro culling's group navigator: previous and next group around "2/5 组 · 8 张" and,
// room allowing, the group's camera; drawn as a plain pill.
class BurstProGroupChip : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 28;

  explicit BurstProGroupChip(QWidget* parent = nullptr);

  void setInputs(int groupIndex, int groupCount, int frameCount, const QString& camera);
  void setShowsCamera(bool shows);
  bool showsCamera() const { return showsCamera_; }
  // The chip's width with and without the camera.
  int idealWidth(bool withCamera) const;

  QString positionText() const;
  QToolButton& previousButton() const { return *previous_; }
  QToolButton& nextButton() const { return *next_; }

  QSize sizeHint() const override;

 signals:
  void stepRequested(int step);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  QToolButton* previous_;
  QLabel* position_;
  QLabel* dot_;
  QLabel* camera_;
  QToolButton* next_;
  bool showsCamera_ = true;
  bool hasCamera_ = false;
};
