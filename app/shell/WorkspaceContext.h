#pragma once

#include "core/NativeTab.h"

#include <functional>

class NativeEngine;
class NativeGalleryStore;

// What a workspace gets from the main window that hosts it: the engine, the window's gallery
// store and the way to bring another workspace to the front.
struct WorkspaceContext {
  NativeEngine& engine;
  NativeGalleryStore& gallery;
  std::function<void(NativeTab)> selectTab;
};
