#pragma once

#include <chrono>

// The media framework loads its plug-ins, the H.264/HEVC decoders above all, the first time a
// video is opened, on the thread that opens it: several hundred milliseconds of the main
// thread. start() loads them on a thread of its own once, early, while nothing waits.
class MediaDecoderPreload {
 public:
  static void start();
  // Whether the loading has ended; waits at most `timeout`.
  static bool waitForDone(std::chrono::milliseconds timeout);
};
