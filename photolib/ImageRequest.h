#pragma once

#include "photolib/PlatformError.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <functional>
#include <optional>

namespace photolib {

struct ImageRequestOptions {
  enum class ContentMode { AspectFit, AspectFill };
  enum class DeliveryMode { Opportunistic, HighQualityFormat, FastFormat };
  // None and Fast may hand out a somewhat larger image than asked; Exact scales to the size.
  enum class ResizeMode { None, Fast, Exact };

  ContentMode contentMode = ContentMode::AspectFit;
  DeliveryMode deliveryMode = DeliveryMode::HighQualityFormat;
  ResizeMode resizeMode = ResizeMode::Fast;
  // Every original is on this machine, so nothing is ever downloaded and progress never called.
  bool networkAccessAllowed = false;
  std::function<void(double)> progress;
};

// The one delivery of an image request.
struct ImageResult {
  QImage image;  // null when there is none
  bool isDegraded = false;
  bool isInCloud = false;
  bool cancelled = false;
  std::optional<PlatformError> error;
};

// The original bytes of an asset's picture, for sharing.
struct ImageData {
  QByteArray data;
  QString uniformType;
  QString originalFilename;
};

}  // namespace photolib
