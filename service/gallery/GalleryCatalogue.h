#pragma once

#include "index/Database.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvane {

// The display file of every stack with what pages, counts and facets test, in page order
// (newest sort time first, ties by path), read from the files table in one pass. Filters,
// counts and facets are then walks over small fixed entries in memory, so the table needs
// no covering index per filter, which a first scan of a large root would spend most of its
// time building.
class GalleryCatalogue {
 public:
  // The facet dimensions, in the order the facets are named.
  enum Dimension : std::uint8_t { Source, Category, Camera, Year, Month, Volume };
  static constexpr size_t kDimensions = 6;
  // The category and the source of what the photographs-only switch hides.
  static constexpr const char* kDocumentsCategory = "文档与截屏";
  static constexpr const char* kScreenshotSource = "截图";

  struct Entry {
    std::int64_t id = 0;
    // Into words(dimension); 0 stands for no value (NULL or empty), which no filter asks for.
    std::array<std::uint32_t, kDimensions> values{};
    bool online = false;
    bool raw = false;        // the stack holds a RAW file
    bool hidden = false;     // a document or screenshot: what the photographs-only switch hides
    bool aiPending = false;  // a photo not yet analysed
  };

  // Reads the catalogue; call inside the read transaction whose revision it stands for.
  static GalleryCatalogue read(Connection& db);

  const std::vector<Entry>& entries() const { return entries_; }
  const std::string& word(Dimension dimension, std::uint32_t value) const { return words_[dimension][value]; }
  // The value a filter word stands for; nothing when no entry carries it.
  std::optional<std::uint32_t> find(Dimension dimension, std::string_view word) const;

 private:
  std::uint32_t intern(Dimension dimension, std::string_view word);

  std::vector<Entry> entries_;
  std::array<std::vector<std::string>, kDimensions> words_;
  struct WordHash {
    using is_transparent = void;
    size_t operator()(std::string_view word) const { return std::hash<std::string_view>{}(word); }
  };
  std::array<std::unordered_map<std::string, std::uint32_t, WordHash, std::equal_to<>>, kDimensions> lookup_;
};

}  // namespace orvane
