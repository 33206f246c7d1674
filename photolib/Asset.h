#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace photolib {

enum class MediaType { Unknown = 0, Image = 1, Video = 2 };

// Bits of Asset::mediaSubtypes.
namespace MediaSubtype {
inline constexpr quint32 Panorama = 1u << 0;
inline constexpr quint32 HDR = 1u << 1;
inline constexpr quint32 Screenshot = 1u << 2;
inline constexpr quint32 Live = 1u << 3;
}  // namespace MediaSubtype

struct Coordinate {
  double latitude = 0;
  double longitude = 0;
  bool operator==(const Coordinate&) const = default;
};

// One photo or video of the library. A still with its paired video (a live photo) is one
// image asset.
struct Asset {
  QString localIdentifier;  // "<UUID>/L0/001"
  MediaType mediaType = MediaType::Unknown;
  quint32 mediaSubtypes = 0;
  // As shown: the stored orientation applied. 0 when unknown.
  int pixelWidth = 0;
  int pixelHeight = 0;
  double duration = 0;  // seconds; videos only
  std::optional<QDateTime> creationDate;  // in UTC
  std::optional<Coordinate> location;
  bool isFavorite = false;
  // Set only for assets in Recently Deleted.
  std::optional<QDateTime> trashedDate;

  bool operator==(const Asset&) const = default;
};

}  // namespace photolib
