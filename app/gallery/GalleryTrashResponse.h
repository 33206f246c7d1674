#pragma once

#include "GalleryTrashFailure.h"

#include <QStringList>

#include <vector>

// The service's answer to a Trash move: what was moved and what failed.
struct GalleryTrashResponse {
  qint64 trashedCount = 0;
  QStringList trashedFiles;
  std::vector<GalleryTrashFailure> failedFiles;

  template <class F>
  void fields(F& f) {
    f.required("trashedCount", trashedCount);
    f.required("trashedFiles", trashedFiles);
    f.required("failedFiles", failedFiles);
  }
};
