#pragma once

#include "core/NativeTab.h"

#include <QObject>

#include <functional>

class NativeEngine;
class NativeGalleryStore;
class WorkspacePresenter;

// What a workspace gets from the main window that hosts it: the engine, the window's gallery
// store, a way to bring another workspace to the front, a home for the stores that live as
// long as the window, and the presenter of the window's sheets and photo surfaces.
struct WorkspaceContext {
  NativeEngine& engine;
  NativeGalleryStore& gallery;
  std::function<void(NativeTab)> selectTab;
  // Asks the window to recompute its title and subtitle (after a store the subtitle reads changed).
  std::function<void()> refreshTitles;
  QObject& storeOwner;
  WorkspacePresenter& presenter;
  // Brings a tab to the front as a jump (the task center's): none of selectTab's steps run,
  // so no tour starts or ends and no load is asked for beyond what the tab's page does.
  std::function<void(NativeTab)> showTab;

  // The window's one store of type T, made by `make` on first use and owned by the window.
  template <class T, class Make>
  T& store(Make&& make) {
    if (T* existing = existingStore<T>()) return *existing;
    T* made = make();
    made->setParent(&storeOwner);
    return *made;
  }
  // The window's store of type T if one was made, else none; for hooks that must not make it.
  template <class T>
  T* existingStore() const {
    return storeOwner.findChild<T*>(QString(), Qt::FindDirectChildrenOnly);
  }
};
