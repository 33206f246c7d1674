#pragma once

#include <QStringList>

// The body of a Trash move: the files to move, in order.
struct GalleryTrashPayload {
  QStringList filePaths;

  template <class F>
  void fields(F& f) {
    f.required("filePaths", filePaths);
  }
};
