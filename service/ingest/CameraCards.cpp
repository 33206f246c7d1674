#include "ingest/CameraCards.h"

#include "base/PathText.h"
#include "media/MediaProbe.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace orvane {

namespace {

namespace fs = std::filesystem;

// Media files under root, counted until the walk's budget runs out.
std::int64_t countMedia(const std::string& root) {
  const auto deadline = std::chrono::steady_clock::now() + CameraCards::kCountBudget;
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  std::int64_t media = 0;
  std::int64_t seen = 0;
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (++seen > CameraCards::kCountEntries || std::chrono::steady_clock::now() > deadline) break;
    const std::string name = it->path().filename().string();
    if (!name.empty() && name.front() == '.') {
      if (it->is_directory(error)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(error) && MediaProbe::kindOf(name) != MediaKind::None) ++media;
  }
  return media;
}

Volume folderAsCard(const fs::path& folder) {
  Volume v;
  v.mountPath = folder.string();
  v.name = folder.filename().string();
  v.removable = true;
  v.bus = "SD 卡";
  struct statvfs st {};
  if (::statvfs(v.mountPath.c_str(), &st) == 0) {
    const auto unit = static_cast<std::int64_t>(st.f_frsize ? st.f_frsize : st.f_bsize);
    v.totalBytes = static_cast<std::int64_t>(st.f_blocks) * unit;
    v.freeBytes = static_cast<std::int64_t>(st.f_bavail) * unit;
  }
  return v;
}

}  // namespace

std::optional<std::string> CameraCards::dcimFolder(const std::string& root) {
  std::error_code error;
  for (fs::directory_iterator it(root, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    if (lowerAscii(it->path().filename().string()) == "dcim" && it->is_directory(error)) return it->path().string();
  }
  return std::nullopt;
}

bool CameraCards::hasCameraName(const std::string& name) {
  static const char* const kPrefixes[] = {"eos_digital", "canon", "nikon", "lumix", "sony", "fujifilm", "fuji",
                                          "olympus", "om system", "pentax", "ricoh", "leica", "gopro", "dji",
                                          "hasselblad", "sigma"};
  const std::string lower = lowerAscii(name);
  return std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                     [&](const char* prefix) { return lower.rfind(prefix, 0) == 0; });
}

bool CameraCards::isCameraCard(const Volume& volume, bool hasDcim) {
  const bool cardLike = volume.removable || volume.bus == "USB" || volume.bus == "SD 卡";
  return (hasDcim && cardLike) || hasCameraName(volume.name);
}

CameraCard CameraCards::judge(Volume volume) {
  CameraCard card;
  card.hasDcim = dcimFolder(volume.mountPath).has_value();
  card.isCameraCard = isCameraCard(volume, card.hasDcim);
  card.mediaCount = countMedia(volume.mountPath);
  card.volume = std::move(volume);
  return card;
}

std::vector<CameraCard> CameraCards::list() {
  std::vector<CameraCard> cards;
  for (Volume& v : Volumes::list()) cards.push_back(judge(std::move(v)));
  if (const char* root = std::getenv(kCardRootVariable); root && root[0] == '/') {
    std::error_code error;
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(root, error); !error && it != fs::directory_iterator(); it.increment(error)) {
      if (it->is_directory(error) && it->path().filename().string().front() != '.') folders.push_back(it->path());
    }
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders) cards.push_back(judge(folderAsCard(folder)));
  }
  return cards;
}

}  // namespace orvane
