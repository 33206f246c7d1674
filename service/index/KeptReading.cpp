/*
 * Turns a file's index row into a reading that survives storage as JSON, and later decides whether
 * a file on disk is still the one that row described. ofRow() fills the reading from a query over
 * kColumns, toJson() and fromJson() carry it through storage, and standsFor() compares it with a
 * fresh stat. Column positions here and in kColumns, and the keys written and read, have to change
 * together.
 */
#include "index/KeptReading.h"

namespace orvane {

namespace {

// An absent value leaves its key out altogether, which take() reads back as nullopt.
template <typename T>
void put(nlohmann::json& out, const char* key, const std::optional<T>& value) {
  if (value) out[key] = *value;
}

// A missing key and a JSON null both give nullopt; a value of the wrong type throws, and
// fromJson() catches that.
template <typename T>
std::optional<T> take(const nlohmann::json& in, const char* key) {
  const auto it = in.find(key);
  if (it == in.end() || it->is_null()) return std::nullopt;
  return it->get<T>();
}

}  // namespace

KeptReading KeptReading::ofRow(const Statement& row, std::uint64_t inode) {
  KeptReading kept;
  // The numbers follow the order of kColumns: a column inserted there shifts each index after it
  // here.
  kept.size = row.int64(0);
  kept.mtime = row.real(1);
  kept.inode = inode;
  MediaInfo& info = kept.info;
  info.width = row.optInt64(2);
  info.height = row.optInt64(3);
  info.captureTime = row.optText(4);
  if (const auto ms = row.optInt64(5)) info.subSecMs = static_cast<int>(*ms);
  info.cameraModel = row.optText(6);
  info.lensModel = row.optText(7);
  info.latitude = row.optReal(8);
  info.longitude = row.optReal(9);
  info.durationSec = row.optReal(10);
  info.contentIdentifier = row.optText(11);
  info.isPanoramic = row.int64(12) != 0;
  // A null orientation becomes 1, the same default fromJson() uses for a missing key.
  info.orientation = row.isNull(13) ? 1 : static_cast<int>(row.int64(13));
  return kept;
}

nlohmann::json KeptReading::toJson() const {
  nlohmann::json out{{"size", size}, {"mtime", mtime}, {"inode", inode}, {"is_panoramic", info.isPanoramic},
                     {"orientation", info.orientation}};
  put(out, "width", info.width);
  put(out, "height", info.height);
  put(out, "capture_time", info.captureTime);
  put(out, "capture_subsec_ms", info.subSecMs);
  put(out, "camera_model", info.cameraModel);
  put(out, "lens_model", info.lensModel);
  put(out, "latitude", info.latitude);
  put(out, "longitude", info.longitude);
  put(out, "duration_sec", info.durationSec);
  put(out, "content_identifier", info.contentIdentifier);
  return out;
}

std::optional<KeptReading> KeptReading::fromJson(const nlohmann::json& value) {
  // These three are required because standsFor() compares them; the other fields may be missing.
  if (!value.is_object() || !value.contains("size") || !value.contains("mtime") || !value.contains("inode")) return std::nullopt;
  try {
    KeptReading kept;
    kept.size = value.at("size").get<std::int64_t>();
    kept.mtime = value.at("mtime").get<double>();
    kept.inode = value.at("inode").get<std::uint64_t>();
    MediaInfo& info = kept.info;
    info.width = take<std::int64_t>(value, "width");
    info.height = take<std::int64_t>(value, "height");
    info.captureTime = take<std::string>(value, "capture_time");
    info.subSecMs = take<int>(value, "capture_subsec_ms");
    info.cameraModel = take<std::string>(value, "camera_model");
    info.lensModel = take<std::string>(value, "lens_model");
    info.latitude = take<double>(value, "latitude");
    info.longitude = take<double>(value, "longitude");
    info.durationSec = take<double>(value, "duration_sec");
    info.contentIdentifier = take<std::string>(value, "content_identifier");
    info.isPanoramic = value.value("is_panoramic", false);
    info.orientation = value.value("orientation", 1);
    return kept;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// Times are compared as exact doubles, so the stored mtime must come from this same sum: 100 s and
// 500000000 ns give 100.5. A zero inode means none is known and matches no file.
bool KeptReading::standsFor(const struct stat& st) const {
  return inode != 0 && static_cast<std::uint64_t>(st.st_ino) == inode && static_cast<std::int64_t>(st.st_size) == size &&
         static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9 == mtime;
}

}  // namespace orvane
