#pragma once

#include <QString>

#include <optional>

struct FullDiskAccessStatus {
  bool fullDiskAccess = false;
  std::optional<QString> hint;  // decoded, never shown

  template <class F>
  void fields(F& f) {
    f.required("fullDiskAccess", fullDiskAccess);
    f.optional("hint", hint);
  }
};
