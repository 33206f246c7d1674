#pragma once

#include <QString>

namespace photolib {

// Where the library and the settings about it live:
//   library   <Pictures>/Photos Library.photoslibrary   (ORVANE_PHOTOS_LIBRARY overrides)
//   access    ~/.config/orvane-photolib/access.json     which application may do what
//   faults    the file ORVANE_PHOTOS_FAULTS names; faults are off while it is unset
class LibraryLocation {
 public:
  static constexpr const char* kLibraryVariable = "ORVANE_PHOTOS_LIBRARY";
  static constexpr const char* kAuthorizationVariable = "ORVANE_PHOTOS_AUTH";
  static constexpr const char* kFaultsVariable = "ORVANE_PHOTOS_FAULTS";

  static QString libraryPath();
  static QString accessFile();
  static QString faultFile();
};

}  // namespace photolib
