#include "design/DSSpringValue.h"

#include "EventLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A value sent back the other way after it came to rest moves from where it rests: no step
// shows the new target before the motion has begun (a toast would hide at once, a ring jump).
TEST(DSSpringValueMotion, AReversalStartsWhereTheValueRests) {
  QObject owner;
  std::vector<qreal> steps;
  DSSpringValue* value = nullptr;
  value = new DSSpringValue(DSAnimation::easeOut(0.2), [&] { steps.push_back(value->value()); }, &owner);
  value->setTarget(1);
  ASSERT_TRUE(runUntil([&] { return !value->isAnimating(); }));
  EXPECT_EQ(value->value(), 1);
  steps.clear();
  value->setTarget(0);
  ASSERT_TRUE(runUntil([&] { return !value->isAnimating(); }));
  ASSERT_GE(steps.size(), 2u);
  // The first step is still near where the value rested, and every step moves on from the last.
  EXPECT_GT(steps.front(), 0.5);
  for (size_t i = 1; i < steps.size(); ++i) EXPECT_LE(steps[i], steps[i - 1]) << "step " << i;
  EXPECT_EQ(steps.back(), 0);
}

}  // namespace
