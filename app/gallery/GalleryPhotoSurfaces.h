#pragma once

#include "GalleryStack.h"

#include <functional>

class NativeGalleryStore;
class QWidget;

// What the photo library's two photo surfaces show, filled by the modules that draw them;
// the window's presenter places them (a sheet for the preview, an overlay over the whole
// window for quick look) and owns their opening, closing and keys. Unfilled, the presenter
// shows an empty surface with the photo's name and a close button.
class GalleryPhotoSurfaces {
 public:
  struct PreviewActions {
    std::function<void(const GalleryStack&)> reveal;
    std::function<void(const GalleryStack&)> revealRaw;
    // Closes the preview, then asks to confirm moving the stack to the Trash.
    std::function<void(const GalleryStack&)> trash;
    // Closes the preview, then opens the capture-time sheet for the stack; none while no
    // module provides the sheet.
    std::function<void(const GalleryStack&)> editTime;
    std::function<void()> close;
    // Whether the preview may act on keys now: no tour running, the program in front.
    std::function<bool()> keyGateOpen;
  };
  // One preview sheet per request.
  using PreviewFactory = std::function<QWidget*(const GalleryStack& stack, NativeGalleryStore& store,
                                                bool initiallyRaw, const PreviewActions& actions)>;

  struct QuickLookActions {
    std::function<void()> close;
    std::function<void()> previous;
    std::function<void()> next;
    std::function<void()> reveal;
    std::function<void()> openInViewer;
  };
  // One quick look view while the overlay is up; `show` gets each stack it steps to, the
  // first included, so the view can keep what it holds between stacks.
  struct QuickLookView {
    QWidget* widget = nullptr;
    std::function<void(const GalleryStack&)> show;
  };
  using QuickLookFactory = std::function<QuickLookView(NativeGalleryStore& store, const QuickLookActions& actions)>;

  static GalleryPhotoSurfaces& shared() {
    static GalleryPhotoSurfaces surfaces;
    return surfaces;
  }

  PreviewFactory preview;
  QuickLookFactory quickLook;
};
