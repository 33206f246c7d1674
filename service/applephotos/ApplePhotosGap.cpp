#include "applephotos/ApplePhotosGap.h"

#include "index/Revision.h"
#include "media/MediaProbe.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orvane {

namespace {

constexpr const char* kLocalVolume = "本机";

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// File names compare in lower case, as the application writes them (ASCII letters; other
// letters stay as they are on both sides).
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::string ApplePhotosGap::defaultIndexPath() {
  if (const std::string overridden = env("ORVANE_APPLE_PHOTOS_INDEX"); !overridden.empty()) return overridden;
  std::string base = env("XDG_DATA_HOME");
  if (base.empty()) base = env("HOME") + "/.local/share";
  return base + "/Orvane/apple_photos_index.json";
}

ApplePhotosGap& ApplePhotosGap::shared() {
  static ApplePhotosGap gap;
  return gap;
}

ApplePhotosGap::ApplePhotosGap(std::string indexPath) : indexPath_(std::move(indexPath)) {}

bool ApplePhotosGap::readIndexLocked(const std::string& path) {
  keys_.clear();
  assetCount_ = 0;
  generatedAt_.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  const nlohmann::json index = nlohmann::json::parse(text.str(), nullptr, false);
  if (!index.is_object()) return false;
  const auto count = index.find("asset_count");
  const auto generated = index.find("generated_at");
  const auto keys = index.find("keys");
  if (count == index.end() || !count->is_number_integer() || generated == index.end() || !generated->is_string() ||
      keys == index.end() || !keys->is_array()) {
    return false;
  }
  assetCount_ = count->get<std::int64_t>();
  generatedAt_ = generated->get<std::string>();
  keys_.reserve(keys->size());
  for (const auto& key : *keys) {
    if (key.is_string()) keys_.insert(key.get<std::string>());
  }
  return true;
}

void ApplePhotosGap::refreshLocked(Connection& db, bool force) {
  Stamp now;
  now.path = indexPath_.empty() ? defaultIndexPath() : indexPath_;
  struct stat info {};
  if (::stat(now.path.c_str(), &info) == 0) {
    now.mtimeNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    now.size = info.st_size;
  }
  now.dbRevision = Revision::read(db).dbRevision;
  if (!force && now == stamp_) return;
  stamp_ = now;
  ready_ = readIndexLocked(now.path);
  missing_.clear();
  missingAt_.clear();
  compared_.clear();
  localCount_ = 0;
  missingRaw_ = 0;

  auto skipped = db.prepare("SELECT count(*) FROM files WHERE path LIKE '%.photoslibrary/%'");
  skippedLibrary_ = skipped.step() ? skipped.int64(0) : 0;
  if (!ready_) return;
  // A live photo's video travels with its still and is not offered on its own. Newest first,
  // then by path: the same order on every page.
  auto st = db.prepare(
      "SELECT path, name, size, width, height, is_raw, capture_time, capture_month, camera_model, mtime, volume, "
      "media_type, duration_sec, content_identifier, live_photo_pair_path, orientation FROM files "
      "WHERE path NOT LIKE '%.photoslibrary/%' AND NOT (media_type = 'video' AND live_photo_pair_path IS NOT NULL) "
      "ORDER BY coalesce(capture_time, '') DESC, path");
  while (st.step()) {
    ++localCount_;
    compared_.insert(st.text(0));
    Missing row;
    row.name = st.text(1);
    row.width = st.optInt64(3);
    row.height = st.optInt64(4);
    const bool video = st.text(11) == "video";
    // The library keeps a still at the size its file stores; the index shows it upright.
    if (!video && row.width && row.height) {
      const auto [width, height] = storedSize(*row.width, *row.height, static_cast<int>(st.optInt64(15).value_or(1)));
      row.width = width;
      row.height = height;
    }
    const std::string name = lower(row.name);
    const std::string key = name + "|" + std::to_string(row.width.value_or(0)) + "|" + std::to_string(row.height.value_or(0));
    // The library keys a video whose size it could not read by its name alone.
    if (keys_.count(key) || (video && keys_.count(name))) continue;
    row.path = st.text(0);
    row.size = st.optInt64(2);
    row.raw = st.int64(5) == 1;
    row.captureTime = st.optText(6);
    row.captureMonth = st.optText(7);
    row.cameraModel = st.optText(8);
    row.mtime = st.optReal(9);
    row.volume = st.optText(10);
    if (row.volume == kLocalVolume) row.volume.reset();
    if (video) row.mediaType = "video";
    row.duration = st.optReal(12);
    row.contentIdentifier = st.optText(13);
    row.pairPath = st.optText(14);
    if (row.raw) ++missingRaw_;
    missingAt_.emplace(row.path, missing_.size());
    missing_.push_back(std::move(row));
  }
}

ApplePhotosGap::Summary ApplePhotosGap::summary(Connection& db, bool refresh) {
  std::lock_guard lock(mutex_);
  refreshLocked(db, refresh);
  return {ready_, assetCount_, generatedAt_, localCount_, static_cast<std::int64_t>(missing_.size()), missingRaw_, skippedLibrary_};
}

nlohmann::json ApplePhotosGap::page(Connection& db, std::int64_t limit, std::int64_t offset, bool refresh, Summary& summary) {
  std::lock_guard lock(mutex_);
  refreshLocked(db, refresh);
  summary = {ready_, assetCount_, generatedAt_, localCount_, static_cast<std::int64_t>(missing_.size()), missingRaw_, skippedLibrary_};
  nlohmann::json items = nlohmann::json::array();
  const auto total = static_cast<std::int64_t>(missing_.size());
  for (std::int64_t i = std::max<std::int64_t>(offset, 0); i < total && i < offset + limit; ++i) {
    items.push_back(itemJson(static_cast<std::size_t>(i)));
  }
  return items;
}

std::vector<ApplePhotosGap::Standing> ApplePhotosGap::standings(Connection& db, const std::vector<std::string>& paths) {
  std::lock_guard lock(mutex_);
  refreshLocked(db, false);
  std::vector<Standing> result;
  result.reserve(paths.size());
  for (const std::string& path : paths) {
    if (!ready_) {
      result.push_back(Standing::NotReady);
    } else if (missingAt_.count(path)) {
      result.push_back(Standing::Missing);
    } else {
      result.push_back(compared_.count(path) ? Standing::InLibrary : Standing::NotCompared);
    }
  }
  return result;
}

nlohmann::json ApplePhotosGap::items(const std::vector<std::string>& paths) {
  std::lock_guard lock(mutex_);
  nlohmann::json items = nlohmann::json::array();
  for (const std::string& path : paths) {
    if (const auto at = missingAt_.find(path); at != missingAt_.end()) items.push_back(itemJson(at->second));
  }
  return items;
}

nlohmann::json ApplePhotosGap::itemJson(std::size_t index) const {
  const Missing& m = missing_[index];
  nlohmann::json item{{"file_path", m.path}, {"file_name", m.name}, {"is_raw", m.raw ? 1 : 0}};
  const auto put = [&item](const char* key, const auto& value) {
    if (value) item[key] = *value;
  };
  put("file_size", m.size);
  put("width", m.width);
  put("height", m.height);
  put("capture_time", m.captureTime);
  put("capture_month", m.captureMonth);
  put("camera_model", m.cameraModel);
  put("mtime", m.mtime);
  put("source_volume", m.volume);
  put("media_type", m.mediaType);
  put("duration_sec", m.duration);
  put("content_identifier", m.contentIdentifier);
  put("live_photo_pair_path", m.pairPath);
  return item;
}

}  // namespace orvane
