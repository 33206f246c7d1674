#pragma once

#include <QLayout>
#include <QRect>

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

  // The three places inside `bounds` for controls of these ideal sizes; `centreHeightAtWidth`
  // gives the centre's height when it is proposed a whole row of that width.
  struct Arrangement {
    QRect left, centre, right;
    bool oneRow = true;
    int height = 0;  // what the three need at the bounds' width
  };
  static bool fitsOneRow(int width, QSize left, QSize centre, QSize right, int spacing);
  static int heightFor(int width, QSize left, QSize centre, QSize right, int spacing, int centreHeightAtWidth);
  static Arrangement arrange(const QRect& bounds, QSize left, QSize centre, QSize right, int spacing,
                             int centreHeightAtWidth);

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
  int centreHeightAt(int width) const;
  std::array<QLayoutItem*, 3> items_{};
  int added_ = 0;
};
