#pragma once

#include <functional>

class NativeCullStore;
class QDialog;
class QWidget;

// The parts of the cull page that their own views build: the loupe stage (with its filmstrip
// and inspector), the compare stage, and the two sheets the page root presents. Each view
// registers its builder once, before the main window opens (main() calls the registration
// functions, as for the workspaces); the workspace frame and the page root ask here. While a
// builder is missing the frame shows an empty stage and the page root presents no sheet.
//
//   void CullLoupeView::registerSlot(CullViewSlots& viewSlots) {
//     viewSlots.loupe = [](NativeCullStore& store, QWidget* parent) -> QWidget* {
//       return new CullLoupeView(store, CullShortcutSettings::shared(), parent);
//     };
//   }
struct CullViewSlots {
  // A stage of the workspace frame. The frame builds each stage once, on first use, parents
  // it to itself and keeps it for its own life, showing it while the store's mode names it.
  // The stage reads the store afresh and follows its change signals; it keeps no selection.
  using Stage = std::function<QWidget*(NativeCullStore& store, QWidget* parent)>;
  // A sheet presented by the page root with QDialog::open(); the page root deletes it once it
  // has finished. The sheet closes itself (accept/reject/close) when it is done.
  using Sheet = std::function<QDialog*(NativeCullStore& store, QWidget* parent)>;

  Stage loupe;    // CullViewMode::loupe: the loupe, the filmstrip under it, the inspector beside it
  Stage compare;  // CullViewMode::compare
  // Presented while the store's showZoom is true; when it finishes the page root sets
  // showZoom back to false.
  Sheet zoomSheet;
  // Presented when the frame's hand-off button asks for it.
  Sheet handoffSheet;

  static CullViewSlots& shared() {
    static CullViewSlots instance;
    return instance;
  }
};
