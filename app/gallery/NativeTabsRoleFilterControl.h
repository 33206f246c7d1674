#pragma once

#include "NativeGlassFilterControl.h"

// The browse-mode switch as the gallery's filter bar places it: 344 wide. The bar gives it a
// 32-high slot; the 34-high control stands one point beyond the slot above and below.
class NativeTabsRoleFilterControl : public NativeGlassFilterControl {
  Q_OBJECT
 public:
  static constexpr int kWidth = 344;
  static constexpr int kSlotHeight = 32;

  explicit NativeTabsRoleFilterControl(GalleryFilterMode selection = GalleryFilterMode::camera, QWidget* parent = nullptr);
};
