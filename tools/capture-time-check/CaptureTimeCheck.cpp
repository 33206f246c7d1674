// Reads every photo and video under a folder the way the index does and compares its capture
// time with exiftool's: DateTimeOriginal, then a video's CreationDate and CreateDate, then
// DateCreated / DateTimeCreated.
// Prints the share that agree to the second and each file that does not.
#include "RunProgram.h"
#include "media/MediaProbe.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// exiftool's text for a date, cut to "yyyy:MM:dd HH:mm:ss"; XMP and IPTC dates may lack the
// seconds or carry a zone, which the index drops too.
std::string wallClock(const nlohmann::json& value) {
  if (!value.is_string()) return {};
  std::string text = value.get<std::string>();
  if (text.size() >= 16 && text.size() < 19) text = text.substr(0, 16) + ":00";
  if (text.size() < 19 || text.rfind("0000:00:00", 0) == 0) return {};
  return text.substr(0, 19);
}

struct ToolTime {
  std::string time;
  std::string tag;
};

ToolTime exiftoolTime(const nlohmann::json& item) {
  for (const char* tag : {"DateTimeOriginal", "CreationDate", "CreateDate", "DateCreated", "DateTimeCreated"}) {
    if (auto it = item.find(tag); it != item.end()) {
      if (auto t = wallClock(*it); !t.empty()) return {t, tag};
    }
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: capture-time-check <folder> [--all]\n";
    return 2;
  }
  const fs::path root = fs::absolute(argv[1]);
  const bool listAll = argc > 2 && std::string(argv[2]) == "--all";
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    std::cerr << "not a folder: " << root << "\n";
    return 2;
  }
  orvane::MediaProbe::initializeLibraries();

  char outName[] = "/tmp/capture-time-check.XXXXXX";
  const int fd = mkstemp(outName);
  if (fd < 0) {
    std::perror("mkstemp");
    return 1;
  }
  close(fd);
  // QuickTime times are UTC in the file; exiftool turns them into this machine's local time,
  // as the index does.
  const int code = support::runProgram({"exiftool", "-json", "-r", "-q", "-q", "-api", "QuickTimeUTC", "-DateTimeOriginal",
                              "-CreationDate", "-CreateDate", "-DateCreated", "-DateTimeCreated", root.string()},
                             outName);
  std::ifstream in(outName);
  const auto tool = nlohmann::json::parse(in, nullptr, false);
  std::remove(outName);
  if (code < 0 || !tool.is_array()) {
    std::cerr << "exiftool did not run or gave no readable answer (exit " << code << ")\n";
    return 1;
  }
  std::map<std::string, ToolTime> byPath;
  for (const auto& item : tool) {
    if (item.contains("SourceFile") && item["SourceFile"].is_string())
      byPath[item["SourceFile"].get<std::string>()] = exiftoolTime(item);
  }

  long files = 0, withTime = 0, agree = 0, onlyOurs = 0;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec || !it->is_regular_file(ec)) continue;
    const std::string path = it->path().string();
    const auto kind = orvane::MediaProbe::kindOf(it->path().filename().string());
    if (kind == orvane::MediaKind::None) continue;
    ++files;
    const auto info = orvane::MediaProbe::probe(path, kind);
    const std::string ours = info && info->captureTime ? *info->captureTime : std::string();
    const auto found = byPath.find(path);
    const ToolTime theirs = found == byPath.end() ? ToolTime{} : found->second;
    if (theirs.time.empty()) {
      if (!ours.empty()) {
        ++onlyOurs;
        if (listAll) std::cout << "only ours  " << path << "  " << ours << "\n";
      }
      continue;
    }
    ++withTime;
    if (ours == theirs.time) {
      ++agree;
      if (listAll) std::cout << "agrees     " << path << "  " << ours << "\n";
    } else {
      std::cout << "differs    " << path << "  ours " << (ours.empty() ? "(none)" : ours) << "  exiftool "
                << theirs.time << " (" << theirs.tag << ")\n";
    }
  }
  std::printf("%ld photos and videos, %ld with a capture time by exiftool\n", files, withTime);
  std::printf("agree: %ld of %ld (%.2f %%)\n", agree, withTime,
              withTime ? 100.0 * static_cast<double>(agree) / static_cast<double>(withTime) : 100.0);
  std::printf("a time only the index reads (e.g. a file's modify time or a maker note): %ld\n", onlyOurs);
  return 0;
}
