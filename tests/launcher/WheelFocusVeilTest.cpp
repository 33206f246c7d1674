/*
 * Checks the limits on a veil's hole, then fades a real widget and reads back its painted pixels.
 * Size, backdrop and hole are set before the first apply(). Each fade is waited out in the event
 * loop before the next step.
 */
#include "launcher/WheelFocusVeil.h"

#include "EventLoop.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace std::chrono_literals;

TEST(WheelFocusVeilTest, HolesAndRectangles) {
  EXPECT_EQ(WheelFocusVeil::holeRadius({0, 0, 200, 150}), 17);
  // Half the shorter side caps the radius: 20 by 30 gives 10, 40 by 8 gives 4.
  EXPECT_EQ(WheelFocusVeil::holeRadius({0, 0, 20, 30}), 10);
  EXPECT_EQ(WheelFocusVeil::holeRadius({0, 0, 40, 8}), 4);
  const qreal inf = std::numeric_limits<qreal>::infinity();
  const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
  for (const QRectF& bad : {QRectF(), QRectF(0, 0, 0, 10), QRectF(0, 0, -5, 10), QRectF(0, 0, inf, 10), QRectF(nan, 0, 10, 10)}) {
    EXPECT_FALSE(WheelFocusVeil::canDraw(bad)) << bad.x() << "," << bad.width();
  }
  EXPECT_TRUE(WheelFocusVeil::canDraw({-4, 3, 10, 10}));
}

TEST(WheelFocusVeilTest, TheHoleStaysClearAndTheThemeFadesOnlyWhenAsked) {
  WheelFocusVeil veil;
  veil.resize(300, 200);
  QImage backdrop(300, 200, QImage::Format_RGB32);
  backdrop.fill(QColor(200, 180, 40));
  veil.setBackdrop(backdrop);
  veil.setHoleRect({100, 50, 80, 60});
  veil.apply(AppWheelTheme(AppWheelTheme::Variant::light), false);
  EXPECT_EQ(veil.alpha(), 0);
  veil.apply(AppWheelTheme(AppWheelTheme::Variant::dark), true);
  // Exact equality needs the fade to end on its target value itself, not near it.
  ASSERT_TRUE(runUntil([&] { return veil.alpha() == 0.6; }));
  veil.show();
  QImage shot(veil.size(), QImage::Format_ARGB32_Premultiplied);
  shot.fill(Qt::transparent);
  // DrawChildren alone leaves out the widget's own background, which could otherwise fill the
  // hole.
  veil.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(qAlpha(shot.pixel(140, 80)), 0);  // inside the hole
  EXPECT_GT(qAlpha(shot.pixel(20, 20)), 100);  // the veil
  veil.apply(AppWheelTheme(AppWheelTheme::Variant::light), true);
  ASSERT_TRUE(runUntil([&] { return veil.alpha() == 0.42; }));
}

}  // namespace
