#pragma once

#include <QPoint>

class NativeCullStore;
struct CullPhoto;
class QMenu;
class QWidget;

// The context menu every photo surface of the cull page offers: reveal the file, then a
// destructive item that only asks the page for a Trash confirmation.
class CullPhotoMenu {
 public:
  // The menu for a photo (a copy is kept: the store may change before an item is chosen).
  static QMenu* build(NativeCullStore& store, const CullPhoto& photo, QWidget* parent);
  static void exec(NativeCullStore& store, const CullPhoto& photo, QWidget* parent, const QPoint& globalPos);
};
