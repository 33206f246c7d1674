#pragma once

#include "applephotos/ApplePhotoImportPreflight.h"

class ApplePhotoPreflightInspecting;

// Counts and checks a selection before it is imported; changes nothing and never fails.
class ApplePhotoPreflightBuilder {
 public:
  // The system inspector when none is given.
  static ApplePhotoImportPreflight build(const QString& label, const std::vector<ApplePhotoImportCandidate>& requested,
                                         bool skipsRAW, const ApplePhotoPreflightInspecting* inspector = nullptr);
};
