#include "NativeTabsRoleFilterControl.h"

NativeTabsRoleFilterControl::NativeTabsRoleFilterControl(GalleryFilterMode selection, QWidget* parent)
    : NativeGlassFilterControl(selection, parent) {
  setFixedSize(kWidth, int(kTrackHeight));
}
