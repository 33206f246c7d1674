#pragma once

#include "index/Database.h"
#include "media/MediaProbe.h"

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orvane {

// A file's metadata as its index row held it, kept while the file is away (in the Trash): the
// very file coming back unchanged is listed again from it instead of being read anew.
struct KeptReading {
  std::int64_t size = 0;
  double mtime = 0;         // as the row stores it
  std::uint64_t inode = 0;  // the file's when it left
  MediaInfo info;           // what the row held of the file's metadata

  // The columns ofRow() reads, for "SELECT <kColumns> FROM files …".
  static constexpr const char* kColumns =
      "size, mtime, width, height, capture_time, capture_subsec_ms, camera_model, lens_model, latitude, longitude, "
      "duration_sec, content_identifier, is_panoramic, orientation";
  static KeptReading ofRow(const Statement& row, std::uint64_t inode);

  nlohmann::json toJson() const;
  // Nothing when the value is not a kept reading (an older record, or none).
  static std::optional<KeptReading> fromJson(const nlohmann::json& value);

  // The file at hand is the one whose row this was: the same inode, size and modification time
  // as the row knew (a rename keeps all three; any edit moves the time or the inode).
  bool standsFor(const struct stat& st) const;
};

}  // namespace orvane
