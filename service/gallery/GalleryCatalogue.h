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

  // What the catalogue stands for: the index's revision and the time of its last change, its
  // highest file id and its schema when it was read. A catalogue kept from an earlier run serves
  // only an index where all of them are still the same.
  struct Stamp {
    std::int64_t revision = 0;
    std::int64_t changeSeq = 0;
    std::int64_t lastId = 0;
    std::int64_t schema = 0;
    std::string changedAt;
    bool operator==(const Stamp&) const = default;
  };
  // Call inside the read transaction the catalogue is for.
  static Stamp stampOf(Connection& db);

  // Reads the catalogue; call inside the read transaction whose revision it stands for.
  static GalleryCatalogue read(Connection& db);
  // The catalogue kept at path when it stands for the index as db sees it (call inside the read
  // transaction); nothing when there is none, it is damaged or the index has changed since.
  static std::optional<GalleryCatalogue> load(const std::string& path, Connection& db);
  // Keeps the catalogue at path for the next start: written beside and renamed over, so a
  // reader finds the old one or the new one whole. False when it could not be written.
  bool save(const std::string& path) const;

  const Stamp& stamp() const { return stamp_; }

  const std::vector<Entry>& entries() const { return entries_; }
  const std::string& word(Dimension dimension, std::uint32_t value) const { return words_[dimension][value]; }
  // The value a filter word stands for; nothing when no entry carries it.
  std::optional<std::uint32_t> find(Dimension dimension, std::string_view word) const;

 private:
  std::uint32_t intern(Dimension dimension, std::string_view word);

  Stamp stamp_;
  std::vector<Entry> entries_;
  std::array<std::vector<std::string>, kDimensions> words_;
  struct WordHash {
    using is_transparent = void;
    size_t operator()(std::string_view word) const { return std::hash<std::string_view>{}(word); }
  };
  std::array<std::unordered_map<std::string, std::uint32_t, WordHash, std::equal_to<>>, kDimensions> lookup_;
};

}  // namespace orvane
