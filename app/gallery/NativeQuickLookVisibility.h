#pragma once

// Whether the quick look overlay is on screen: true from the moment it appears until it
// leaves. Key handlers that must not act behind the overlay read it. Main thread only.
struct NativeQuickLookVisibility {
  static inline bool isPresented = false;
};
