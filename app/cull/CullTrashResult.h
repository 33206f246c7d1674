#pragma once

#include "CullSession.h"

#include "gallery/GalleryTrashFailure.h"

#include <QStringList>

#include <optional>
#include <vector>

// The body of a cull Trash request: {"paths": [...]}.
struct CullTrashPayload {
  QStringList paths;

  template <class F>
  void fields(F& f) {
    f.required("paths", paths);
  }
};

// The reply of a cull Trash request.
struct CullTrashResult {
  std::optional<CullSession> session;  // none: the session has no photo left
  qint64 trashedCount = 0;
  QStringList trashedFiles;
  QStringList missingFiles;
  std::vector<GalleryTrashFailure> failedFiles;
  qint64 removedPhotos = 0;

  template <class F>
  void fields(F& f) {
    f.optional("session", session);
    f.required("trashedCount", trashedCount);
    f.required("trashedFiles", trashedFiles);
    f.required("missingFiles", missingFiles);
    f.required("failedFiles", failedFiles);
    f.required("removedPhotos", removedPhotos);
  }
};
