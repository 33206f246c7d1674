#pragma once

#include "MapPhotoPoint.h"

#include "design/DSSurfaceFrame.h"

#include <functional>
#include <optional>

class MapPhotoImage;
class QLabel;
class QToolButton;

// The glass card at the bottom of the map while a route plays: the stop's photo (click to preview),
// "徒步回放 · 第 n/N 站" with the scene chip, the place, and either a status hint or the capture
// time and camera; then ◀, play/stop and ▶. Shows what it is given; actions go to the callbacks.
class MapFlightShowcaseCard : public DSSurfaceFrame {
  Q_OBJECT
 public:
  struct Inputs {
    MapPhotoPoint photo;
    QString placeTitle;  // empty: unknown
    int stepIndex = 0;
    int totalSteps = 1;
    bool isPlaying = false;
    std::optional<QString> statusHint;
  };

  explicit MapFlightShowcaseCard(QWidget* parent = nullptr);
  ~MapFlightShowcaseCard() override;

  void setInputs(Inputs inputs);
  const Inputs& inputs() const { return inputs_; }

  std::function<void()> onPrev, onTogglePlay, onNext, onPreview;

  static QString stepText(int stepIndex, int totalSteps);
  // The scene chip's text; none for a blank or unknown category.
  static std::optional<QString> chipText(const MapPhotoPoint& photo);
  // The capture time and camera, the missing ones left out, joined by " · ".
  static QString detailLine(const MapPhotoPoint& photo);

  // For tests.
  // The whole title and detail line; shown, each is one line cut with "…" at the column's edge.
  QString titleText() const;
  QString detailText() const;
  QString shownTitle() const;
  QString shownDetail() const;
  static constexpr int kTextWidth = 230;
  QString headerText() const;
  bool chipVisible() const;
  bool detailIsHint() const { return hintShown_; }
  QToolButton* prevButton() const { return prev_; }
  QToolButton* playButton() const { return play_; }
  QToolButton* nextButton() const { return next_; }

 private:
  void refresh();

  Inputs inputs_;
  QToolButton* photoButton_;
  MapPhotoImage* image_;
  QLabel* step_;
  QLabel* chip_;
  QLabel* title_;
  QLabel* detail_;
  QToolButton* prev_;
  QToolButton* play_;
  QToolButton* next_;
  bool hintShown_ = false;
  QString titleFull_, detailFull_;
};
