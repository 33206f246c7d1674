#pragma once

#include <QRect>
#include <QSize>

// Where the map's bottom controls sit, as plain numbers, and the spring that carries them from one
// layout to the other. Browsing: the status panel at the bottom-left and the full toolbox at the
// bottom-right, 14 in from the sides and 30 up. Playing: the globe button, the playback card and
// the compact toolbox in one band 14 in from the sides and 16 up. The globe button grows out of
// the status panel and the toolbox keeps its bottom-right anchor, so the switch reads as one move.
class MapBottomControlsGeometry {
 public:
  static constexpr int kSideInset = 14;
  static constexpr int kBrowseBottom = 30;
  static constexpr int kPlaybackBottom = 16;
  static constexpr QSize kGlobeSize{46, 46};
  // The spring of the layout switch: 0.36 s response, 0.86 damping; it has settled within this.
  static constexpr double kSpringResponse = 0.36;
  static constexpr double kSpringDamping = 0.86;
  static constexpr int kSpringMs = 460;

  static QRect statusPanel(QSize stage, QSize panel);
  static QRect toolbox(QSize stage, QSize toolbox);
  // The year slider: centred 14 up from the bottom where that leaves the status panel and the
  // toolbox clear; else centred in the room between them; else centred above both, `spacing`
  // over the higher one.
  static constexpr int kYearsBottom = 14;
  static QRect yearScrubber(QSize stage, QSize scrubber, const QRect& status, const QRect& toolbox, int spacing);

  struct Playback {
    QRect globe, card, toolbox;
    bool oneRow = true;
  };
  // cardHeightAtWidth: the card's height when it gets a whole row of the band's width.
  static Playback playback(QSize stage, QSize card, int cardHeightAtWidth, QSize toolbox, int spacing);
  // Where the card waits below the stage's bottom edge before it rises into `card`.
  static QRect cardBelowStage(QSize stage, const QRect& card);

  // A damped spring released from 0 towards 1, `seconds` after release.
  static double spring(double seconds, double response = kSpringResponse, double damping = kSpringDamping);
  // The spring over kSpringMs as an easing curve: 0 at the start, exactly 1 at the end.
  static qreal springEasing(qreal progress);
  static QRect between(const QRect& from, const QRect& to, double progress);
};
