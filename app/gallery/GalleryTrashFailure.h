#pragma once

#include <QString>

// A file the service could not move to the Trash, with its reason shown as it stands.
struct GalleryTrashFailure {
  QString path;
  QString error;

  template <class F>
  void fields(F& f) {
    f.required("path", path);
    f.required("error", error);
  }
};
