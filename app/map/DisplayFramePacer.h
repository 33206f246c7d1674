#pragma once

// The frame rate frame-driven animations pace themselves by: 120 on a screen of 100 Hz or more,
// else (and without a screen) 60.
namespace DisplayFramePacer {
int preferredFPS();
double frameInterval();
// Seconds of one monotonic clock shared by the frame-driven animations.
double mediaTime();
}  // namespace DisplayFramePacer
