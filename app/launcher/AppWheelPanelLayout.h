#pragma once

#include <QRectF>

#include <vector>

// Where the parts of the app wheel's card go: up to six application tiles and the "+" tile
// centred as one row, the file name under them, and the four-button drawer below the tiles
// or above them. The card is 92 points high closed and 144 open; the panel's frame is
// always 144 high, the drawer taking the other 52.
class AppWheelPanelLayout {
 public:
  static constexpr qreal kCollapsedHeight = 92;
  static constexpr qreal kExpandedHeight = 144;
  static constexpr qreal kDrawerHeight = kExpandedHeight - kCollapsedHeight;
  static constexpr qreal kCollapsedRadius = 46;
  static constexpr qreal kExpandedRadius = 24;
  static constexpr int kMaxTiles = 6;

  struct Geometry {
    std::vector<QRectF> tiles;
    QRectF plus;
    QRectF fileName;
    QRectF drawer;
    QRectF divider;
  };
  // The tiles shown for `apps` applications: at most six.
  static int tileCount(int apps) { return apps < 0 ? 0 : (apps > kMaxTiles ? kMaxTiles : apps); }
  static Geometry layout(qreal width, int apps, bool growsUp);
  // The visible card: its frame and corner radius, closed or open.
  static QRectF cardFrame(qreal width, bool expanded, bool growsUp);
  static qreal cardRadius(bool expanded) { return expanded ? kExpandedRadius : kCollapsedRadius; }
  // What takes clicks: the whole frame when open, else the tile area only.
  static QRectF hitFrame(qreal width, bool expanded, bool growsUp);
};
