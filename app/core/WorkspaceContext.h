#pragma once

#include "core/NativeTab.h"

#include <QObject>

#include <functional>

class NativeEngine;
class NativeGalleryStore;

// What a workspace gets from the main window that hosts it: the engine, the window's gallery
// store, a way to bring another workspace to the front, and a home for the stores that live
// as long as the window.
struct WorkspaceContext {
  NativeEngine& engine;
  NativeGalleryStore& gallery;
  std::function<void(NativeTab)> selectTab;
  // Asks the window to recompute its title and subtitle (after a store the subtitle reads changed).
  std::function<void()> refreshTitles;
  QObject& storeOwner;

  // The window's one store of type T, made by `make` on first use and owned by the window.
  template <class T, class Make>
  T& store(Make&& make) {
    if (T* existing = storeOwner.findChild<T*>(QString(), Qt::FindDirectChildrenOnly)) return *existing;
    T* made = make();
    made->setParent(&storeOwner);
    return *made;
  }
};
