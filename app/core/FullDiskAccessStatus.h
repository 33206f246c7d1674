#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The answer of "api/macos/fda_status": whether every folder of the library can be read, and
// which cannot.
struct FullDiskAccessStatus {
  bool fullDiskAccess = false;
  std::optional<QString> hint;  // decoded, never shown
  std::optional<QStringList> unreadablePaths;

  template <class F>
  void fields(F& f) {
    f.required("fullDiskAccess", fullDiskAccess);
    f.optional("hint", hint);
    f.optional("unreadablePaths", unreadablePaths);
  }
};
