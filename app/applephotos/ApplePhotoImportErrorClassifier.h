#pragma once

#include "applephotos/ApplePhotoImportFailure.h"

#include "photolib/PlatformError.h"

#include <utility>

// Turns an error of the photo library or the file system into a failure kind and a message
// a photographer can act on. Never fails: every error gets a non-empty message.
class ApplePhotoImportErrorClassifier {
 public:
  // The path plays no part in the answer.
  static std::pair<ApplePhotoImportFailureCategory, QString> classify(const photolib::PlatformError& error,
                                                                      const QString& filePath);
};
