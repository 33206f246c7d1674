#pragma once

// exiftool's JSON reading of a folder keyed by file name, so the same files in two folders
// compare row by row.
#include "RunProgram.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace support {

// Runs `exiftool -j <tags…> <folder>` with its output in `out`; rows without their SourceFile.
inline nlohmann::json exiftoolRowsByName(const std::filesystem::path& folder, std::vector<std::string> tags,
                                         const std::filesystem::path& out) {
  std::vector<std::string> args{"exiftool", "-j"};
  args.insert(args.end(), tags.begin(), tags.end());
  args.push_back(folder.string());
  runProgram(args, out.string());
  std::ifstream in(out);
  nlohmann::json all = nlohmann::json::parse(in, nullptr, false);
  nlohmann::json byName = nlohmann::json::object();
  if (!all.is_array()) return byName;
  for (auto& row : all) {
    const std::string name = std::filesystem::path(row.value("SourceFile", "")).filename().string();
    row.erase("SourceFile");
    byName[name] = row;
  }
  return byName;
}

}  // namespace support
