#pragma once

// Whether the gallery grid is scrolling now: every scroll keeps the flag up until 0.15 s after
// the last one, and hover effects stand aside meanwhile. Main thread only.
class GalleryScrollActivity {
 public:
  static constexpr int kSettleMs = 150;

  static bool isScrolling();
  static void markScrolling();
};
