/*
 * Paints the map's pictograms, markers, walking figure and backdrops into transparent images and
 * reads single pixels back, so that colours and positions are checked without reference pictures.
 * Where the drawing code exposes its geometry, the tests compare those numbers directly and also
 * use them to find the pixel to sample. Each painter lives in its own scope and is destroyed
 * before the image is read or goes away.
 */
#include "mapstudio/IsometricLandmarkPictogram.h"
#include "mapstudio/LandmarkMarkerPainter.h"
#include "mapstudio/MiniStrollerFigure.h"
#include "mapstudio/RegionalBackdropPainter.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The transparent ground lets a test tell painted from untouched pixels by alpha alone.
QImage canvas(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Compares red, green and blue but not alpha. The tolerance applies to each channel separately and
// leaves room for smoothed edges and outlines.
bool near(const QColor& a, const QColor& b, int tolerance = 3) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

TEST(LandmarkPictogram, PlinthGroundAndAccentUse) {
  // A colour far from natural ground and building tones, so that a pixel close to it can only come
  // from the accent.
  const QColor magenta(255, 0, 255);
  for (HandDrawnLandmarkKind kind : HandDrawnLandmarkKinds::all()) {
    QImage image = canvas(68, 64);
    {
      QPainter p(&image);
      IsometricLandmarkPictogram::drawInCanvas(p, QRectF(0, 0, 68, 64), kind, magenta);
    }
    // The plinth's front edge (base + (0, 5)) shows the ground colour of the kind.
    const QPointF base = IsometricLandmarkPictogram::basePoint(QRectF(0, 0, 68, 64));
    // Sampled 10 pixels left of the base's centre and 7.5 below it, so that the point lies on the
    // front edge and not on the building above.
    const QColor front = image.pixelColor(int(base.x()) - 10, int(std::lround(base.y() + 7.5)));
    EXPECT_TRUE(near(front, IsometricLandmarkPictogram::groundColor(kind), 40))
        << HandDrawnLandmarkKinds::rawValue(kind).toStdString() << " " << front.name().toStdString();
    // The accent colour appears only in the bridge, the tower and the ferris wheel.
    int accentPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) accentPixels += near(image.pixelColor(x, y), magenta, 30) ? 1 : 0;
    }
    const bool usesAccent = kind == HandDrawnLandmarkKind::Bridge || kind == HandDrawnLandmarkKind::Tower ||
                            kind == HandDrawnLandmarkKind::FerrisWheel;
    // Checked both ways: the three accent kinds must show at least one such pixel, and the other
    // kinds none.
    EXPECT_EQ(accentPixels > 0, usesAccent) << HandDrawnLandmarkKinds::rawValue(kind).toStdString();
  }
  const QColor grass = QColor::fromRgbF(0.76f, 0.85f, 0.68f);
  EXPECT_EQ(IsometricLandmarkPictogram::groundColor(HandDrawnLandmarkKind::ForestTrees), grass);
  EXPECT_EQ(IsometricLandmarkPictogram::groundColor(HandDrawnLandmarkKind::Lighthouse), QColor::fromRgbF(0.74f, 0.88f, 0.92f));
  EXPECT_EQ(IsometricLandmarkPictogram::groundColor(HandDrawnLandmarkKind::Torii), QColor::fromRgbF(0.96f, 0.93f, 0.86f));
  EXPECT_TRUE(IsometricLandmarkPictogram::isoFace({}).isEmpty());

  // The torii's left pillar is red and its right one dark red.
  QImage torii = canvas(68, 64);
  {
    QPainter p(&torii);
    // The accent is blue here, so the two reds expected below belong to the torii itself.
    IsometricLandmarkPictogram::draw(p, QPointF(34, 51.2), HandDrawnLandmarkKind::Torii, Qt::blue);
  }
  EXPECT_TRUE(near(torii.pixelColor(34 - 9, 51 - 15), QColor::fromRgbF(0.88f, 0.26f, 0.2f), 4));
  EXPECT_TRUE(near(torii.pixelColor(34 + 8, 51 - 15), QColor::fromRgbF(0.64f, 0.16f, 0.14f), 4));
}

TEST(LandmarkMarker, PosesLayoutAndScale) {
  const auto plain = LandmarkMarkerPose::of(false, false);
  const auto hovered = LandmarkMarkerPose::of(true, false);
  const auto selected = LandmarkMarkerPose::of(false, true);
  // Hovering takes precedence over selection: with both set, the pose equals the hovered one and
  // the two effects do not add up.
  const auto both = LandmarkMarkerPose::of(true, true);
  EXPECT_EQ(plain.lift, 0);
  EXPECT_EQ(plain.grow, 1);
  EXPECT_EQ(hovered.lift, 5);
  EXPECT_DOUBLE_EQ(hovered.grow, 1.15);
  EXPECT_EQ(hovered.shadowRadius, 9);
  EXPECT_EQ(selected.lift, 2);
  EXPECT_DOUBLE_EQ(selected.grow, 1.09);
  EXPECT_EQ(selected.shadowRadius, 4);
  EXPECT_DOUBLE_EQ(selected.shadowOpacity, 0.26);
  EXPECT_EQ(both.lift, hovered.lift);
  EXPECT_EQ(both.grow, hovered.grow);
  EXPECT_EQ(both.shadowRadius, hovered.shadowRadius);
  // Halfway between a lift of 0 and one of 5 lies 2.5.
  EXPECT_DOUBLE_EQ(LandmarkMarkerPose::interpolated(plain, hovered, 0.5).lift, 2.5);

  LandmarkMarkerStyle style;
  style.accent = Qt::red;
  EXPECT_EQ(LandmarkMarkerPainter::size(style), QSizeF(68, 64));  // no label, no capsule
  EXPECT_TRUE(LandmarkMarkerPainter::labelRect({100, 100}, style).isEmpty());
  style.label = QStringLiteral("清水寺");
  const QSizeF one = LandmarkMarkerPainter::size(style);
  EXPECT_GT(one.height(), 64 + 2);
  style.scale = 2;
  const QSizeF two = LandmarkMarkerPainter::size(style);
  // With spacing 2 and a capsule of height h, scale 1 gives 64 + 2 + h and scale 2 gives 128 + 2 +
  // 2h, which is twice the first less 2. The 1.5 allows for font metrics that do not scale
  // exactly.
  EXPECT_NEAR(two.height(), 2 * one.height() - 2, 1.5);  // everything but the spacing doubles
  // The scale is still 2, so the badge's offset from the canvas centre is twice (24, -16).
  EXPECT_EQ(LandmarkMarkerPainter::badgeCentre({0, 0}, style) - LandmarkMarkerPainter::canvasRect({0, 0}, style).center(),
            QPointF(48, -32));

  // With a number the badge is the accent; without it rose with a white square in the middle.
  style = {};
  style.accent = QColor(20, 90, 200);
  style.badgeNumber = 12;
  QImage numbered = canvas(120, 120);
  {
    QPainter p(&numbered);
    LandmarkMarkerPainter::paint(p, {60, 60}, HandDrawnLandmarkKind::Pagoda, style);
  }
  const QPointF badge = LandmarkMarkerPainter::badgeCentre({60, 60}, style);
  // Sampled 6 pixels below the centre to miss the digits, which would hide the badge's own colour.
  EXPECT_TRUE(near(numbered.pixelColor(int(badge.x()), int(badge.y()) + 6), style.accent, 10))
      << numbered.pixelColor(int(badge.x()), int(badge.y()) + 6).name().toStdString() << badge.x() << "," << badge.y();
  style.badgeNumber.reset();
  QImage plainBadge = canvas(120, 120);
  {
    QPainter p(&plainBadge);
    LandmarkMarkerPainter::paint(p, {60, 60}, HandDrawnLandmarkKind::Pagoda, style);
  }
  // The point computed for the numbered badge is used again, so the badge must not move when its
  // number is removed.
  EXPECT_TRUE(near(plainBadge.pixelColor(int(badge.x()), int(badge.y()) + 6), QColor::fromRgbF(0.91f, 0.5f, 0.54f), 10));
  EXPECT_EQ(plainBadge.pixelColor(int(badge.x()), int(badge.y())), QColor(Qt::white));
}

TEST(MiniStroller, GaitGeometry) {
  const QRectF frame(0, 0, 42, 48);
  // The feet stand at 84 % of the frame's height, 40.32 here, and the frame's middle is x = 21.
  const qreal ground = 0.84 * 48;
  const auto rest = MiniStrollerFigure::geometry(frame, 0, false);
  EXPECT_EQ(rest.bob, 0);
  EXPECT_EQ(rest.leftFoot, QPointF(21, ground));
  EXPECT_EQ(rest.rightFoot, QPointF(21, ground));
  EXPECT_DOUBLE_EQ(rest.hand.x(), 21 + 5.5);

  // At a quarter of the cycle the feet are furthest apart: 5.5 to each side of the middle makes
  // 11.
  const auto stride = MiniStrollerFigure::geometry(frame, M_PI / 2, false);
  EXPECT_DOUBLE_EQ(stride.bob, 2.4);
  EXPECT_DOUBLE_EQ(stride.leftFoot.x() - stride.rightFoot.x(), 11);
  // Half a cycle later the feet have changed places, so the difference turns negative, but the
  // body rises by the same 2.4. The bob therefore peaks twice in each cycle.
  const auto back = MiniStrollerFigure::geometry(frame, 3 * M_PI / 2, false);
  EXPECT_DOUBLE_EQ(back.bob, 2.4);
  EXPECT_NEAR(back.leftFoot.x() - back.rightFoot.x(), -11, 1e-9);

  // Turning left moves the pack to the other side and mirrors the lean and the arm.
  const auto left = MiniStrollerFigure::geometry(frame, M_PI / 2, true);
  EXPECT_LT(stride.backpack.center().x(), 21);
  EXPECT_GT(left.backpack.center().x(), 21);
  EXPECT_DOUBLE_EQ(left.hip.x() - 21, -(stride.hip.x() - 21));
  EXPECT_DOUBLE_EQ(left.hand.x() - 21, -(stride.hand.x() - 21));

  // The figure stands beside its point, not on it: the frame's centre is 24 to the right and 8
  // above.
  EXPECT_EQ(MiniStrollerFigure::overlayFrame({100, 200}).center(), QPointF(124, 192));
  QImage image = canvas(300, 300);
  {
    QPainter p(&image);
    // Without a position nothing may be painted; the same pixel becomes nearly opaque once a
    // position is given.
    MiniStrollerFigure::paintOverlay(p, std::nullopt, 0, false, Qt::red);
  }
  EXPECT_EQ(image.pixelColor(124, 192).alpha(), 0);
  {
    QPainter p(&image);
    MiniStrollerFigure::paintOverlay(p, QPointF(100, 200), 0, false, Qt::red);
  }
  EXPECT_GT(image.pixelColor(124, 192).alpha(), 200);
}

TEST(RegionalBackdrop, JapanScatterAndFrame) {
  const QSizeF poster(960, 620);
  const auto waves = RegionalBackdropPainter::japanWaveCentres(poster);
  // 126 / 3 = 42 centres, in two rows of 21. The size is asserted first because the lines below
  // index into the list.
  ASSERT_EQ(waves.size() * 3, 126u);
  EXPECT_EQ(waves.front(), QPointF(24, 594));
  // The centres are 44 apart: 24 + 20 * 44 = 904. The second row starts half a step (22) further
  // right and 16 higher, so its waves sit between those of the first.
  EXPECT_EQ(waves[20], QPointF(904, 594));
  EXPECT_EQ(waves[21], QPointF(46, 578));
  EXPECT_EQ(waves.back(), QPointF(926, 578));
  const auto flakes = RegionalBackdropPainter::japanFlakes(poster);
  ASSERT_EQ(flakes.size(), 18u);
  EXPECT_EQ(flakes[0], QPointF(59, 91));
  EXPECT_EQ(flakes[1], QPointF(232, 320));

  QImage image = canvas(960, 620);
  {
    QPainter p(&image);
    RegionalBackdropPainter::paint(p, poster, MapRegionTheme::JapanWashi, Qt::red);
  }
  // The outer frame's left edge and a gold flake.
  EXPECT_GT(image.pixelColor(9, 300).alpha(), 30);
  EXPECT_GT(image.pixelColor(61, 92).alpha(), 40);
  // The middle of the poster must stay clear.
  EXPECT_EQ(image.pixelColor(480, 300).alpha(), 0);
  // No pixels are checked here; the loop only makes sure that each theme can be painted at poster
  // size.
  for (MapRegionTheme theme : MapRegionThemes::kAll) {
    QImage other = canvas(960, 620);
    QPainter p(&other);
    RegionalBackdropPainter::paint(p, poster, theme, Qt::red);
  }
}

TEST(RegionalBackdrop, CompassNeedle) {
  QImage image = canvas(46, 46);
  {
    QPainter p(&image);
    CompassRoseBadge::paint(p, QRectF(0, 0, 46, 46), QColor(200, 0, 0));
  }
  // The needle's tips are 10 points from the top and bottom: accent just below the top tip,
  // grey just above the bottom one, cream beside them.
  EXPECT_GT(image.pixelColor(23, 12).red(), 150);
  EXPECT_LT(image.pixelColor(23, 12).green(), 120);
  EXPECT_LT(image.pixelColor(23, 34).red(), 220);
  EXPECT_TRUE(near(image.pixelColor(10, 23), QColor::fromRgbF(0.992f, 0.98f, 0.955f), 8));
}
