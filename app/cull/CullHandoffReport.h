#pragma once

#include "gallery/GalleryTrashFailure.h"

#include <QString>
#include <QStringList>

#include <vector>

// One file a hand-off failed on: its path and the service's reason, as a failed Trash file.
struct CullHandoffError : GalleryTrashFailure {
  QString id() const { return path + error; }
};

// The result of one hand-off.
struct CullHandoffReport {
  QString sessionId;
  QString status;
  qint64 selected = 0;
  qint64 rejected = 0;
  qint64 xmpFiles = 0;
  qint64 backups = 0;
  std::vector<CullHandoffError> errors;
  QString manifestPath;
  QString selectedTxt;
  QString folderPath;
  QStringList sampleSelected;

  template <class F>
  void fields(F& f) {
    f.required("sessionId", sessionId);
    f.required("status", status);
    f.required("selected", selected);
    f.required("rejected", rejected);
    f.required("xmpFiles", xmpFiles);
    f.required("backups", backups);
    f.required("errors", errors);
    f.required("manifestPath", manifestPath);
    f.required("selectedTxt", selectedTxt);
    f.required("folderPath", folderPath);
    f.required("sampleSelected", sampleSelected);
  }

  bool isClean() const { return errors.empty(); }
};
