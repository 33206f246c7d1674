#pragma once

#include <QLayout>

#include <array>

// The bottom controls of the map during playback: a left control at the bottom-left corner, a
// right one at the bottom-right and the centre card between them on one row when it fits between
// two side columns as wide as the wider side control; otherwise the card moves up onto a row of
// its own, full width, `spacing` above the side controls. Exactly three items, added in order.
class MapPlaybackControlsLayout : public QLayout {
 public:
  explicit MapPlaybackControlsLayout(QWidget* parent = nullptr);
  ~MapPlaybackControlsLayout() override;

  // left, centre, right.
  void setControls(QWidget* left, QWidget* centre, QWidget* right);
  // Whether the centre control fits between the sides at this width.
  bool fitsOneRow(int width) const;

  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;

 private:
  std::array<QLayoutItem*, 3> items_{};
  int added_ = 0;
};
