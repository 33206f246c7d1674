#pragma once

#include "gallery/GalleryStack.h"

#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

// Where one card of the fanned stack sits, by its distance from the front card.
struct ReviewCardPose {
  qreal scale = 1;
  qreal rotation = 0;    // degrees, in the plane
  qreal rotation3d = 0;  // degrees, about an axis leaning on the vertical
  qreal x = 0;
  qreal y = 0;
  qreal opacity = 1;
  int z = 0;
  bool operator==(const ReviewCardPose&) const = default;
};

// The card stack's geometry: the front card slightly tilted, the next ones peeking out up and
// to the right, smaller and fainter, passed ones slid out to the left and hidden; a cut card
// shrinks into the sink at the top of the stage, a kept one drops out below.
namespace ReviewCardLayout {
enum class Leaving { no, up, down };

// The card size for a stage: 34 % of its width within 300 … 380 points, 1.3 times as high.
QSizeF cardSize(QSizeF stage);
// The front card's swipe progress: the vertical travel over 26 points, within −1 … 1.
qreal swipeProgress(qreal verticalAccumulator);
ReviewCardPose pose(int delta, Leaving leaving, qreal progress, qreal cardDrag, QSizeF card, qreal stageHeight);

// The positions drawn: one card before the front (two while the card there is still flying
// out) to three after it; none for an empty deck.
struct Window {
  int first = 0;
  int last = -1;
};
Window window(const std::vector<GalleryStack>& items, int index, const std::optional<QString>& leavingId);
}  // namespace ReviewCardLayout
