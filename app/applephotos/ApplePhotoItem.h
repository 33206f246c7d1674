#pragma once

#include <QString>

// An item of the Photos-gap list. So far only its RAW rule, which the Photos-library keys use.
class ApplePhotoItem {
 public:
  // The extension of a file name or path, lower-cased, is one of the 24 camera RAW extensions.
  static bool hasRAWExtension(const QString& fileNameOrPath);
};
