#pragma once

// True while a tour's overlay is on screen; the overlay sets it, the window clears it when it
// ends a tour. Key handlers read it and stand aside meanwhile. Main thread only.
struct TabTourRuntime {
  static inline bool isActive = false;
};
