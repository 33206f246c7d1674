#pragma once

#include "core/PacedRefresh.h"

class NativeGalleryStore;

// The gallery's refreshes after index changes, paced so that the grid keeps the user's place
// (core/PacedRefresh.h); the list is read again through the store's live refresh, which keeps
// the snapshot shown until the live list is in.
class GalleryLiveRefresh : public PacedRefresh {
  Q_OBJECT
 public:
  static constexpr Clock::Duration kScanInterval{10'000};

  GalleryLiveRefresh(NativeGalleryStore& store, Clock& clock, QObject* parent = nullptr);
};
