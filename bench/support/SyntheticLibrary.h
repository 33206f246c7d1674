/*
 * Fills the index tables with made-up photos that have no image files behind them, and
 * percent-encodes text. fill goes through the photos in one database write: it draws a photo's
 * traits from a random generator, adds one or two rows to files, then one row to stacks that names
 * the same paths and stack id. After the last photo it bumps the gallery revision. encode is
 * independent of it.
 */
#pragma once

// A synthetic library of the given size in an index (cameras, years, categories, sources, RAW
// twins, live videos, an unmounted drive), for the benchmarks that time the service's replies.
#include "index/Database.h"
#include "index/Revision.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <random>
#include <string>

namespace bench::library {

using orvane::Connection;
using orvane::Database;
using orvane::Revision;

// fill picks from this list and the next four with the literal moduli 7, 5, 9, 6 and 8. A longer
// list needs its modulus raised before the new entry can be drawn; a shorter one needs it lowered,
// or the index runs past the end.
inline const char* kCameras[] = {"ILCE-7M4", "EOS R5", "NIKON Z 8", "X-T5", "iPhone 15 Pro", "DC-S5M2", "Model_X1"};
inline const char* kLenses[] = {"FE 24-70mm F2.8 GM II", "RF24-70mm F2.8 L IS USM", "NIKKOR Z 24-120mm f/4 S",
                         "XF33mmF1.4 R LM WR", "iPhone 15 Pro back camera 6.765mm f/1.78"};
inline const char* kCategories[] = {"未分类",     "风光与自然", "人像与纪实", "城市与建筑", "植物与花园",
                             "静物与美食", "夜景与微光", "文档与截屏", "静物与日常"};
// The first value stands three times, so about half the photos are camera shots, the ones that get
// a model, a lens and perhaps a RAW twin.
inline const char* kSources[] = {"相机", "相机", "相机", "微信", "截图", "其他"};
inline const char* kPlaces[] = {"Trip", "Family", "京都", "Street", "Work", "Garden", "夜景", "Food"};

inline void fill(Database& db, int photos) {
  // The fixed seed lets repeated runs of one build fill the same library. The random traits share
  // this one sequence, so an added or moved draw changes the photos after it.
  std::mt19937 rng(7);
  db.write([&](Connection& c) {
    auto file = c.prepare(R"sql(
      INSERT INTO files (path, name, ext, dir, group_key, size, mtime, width, height, capture_time, capture_month,
        capture_year, camera_model, lens_model, is_raw, media_type, duration_sec, semantic_category, source, volume,
        source_root, stack_id, online, indexed_at)
      VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 6000, 4000, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20,
        ?21, 0))sql");
    auto stack = c.prepare(
        "INSERT INTO stacks (stack_id, group_key, display_path, raw_path, live_video_path, sort_time, online) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < photos; ++i) {
      const int year = 2012 + static_cast<int>(rng() % 14);
      const int month = 1 + static_cast<int>(rng() % 12);
      char time[32];
      // Days stop at 28, so the date exists in every month.
      std::snprintf(time, sizeof time, "%04d:%02d:%02d %02d:%02d:%02d", year, month, 1 + static_cast<int>(rng() % 28),
                    static_cast<int>(rng() % 24), static_cast<int>(rng() % 60), static_cast<int>(rng() % 60));
      char monthKey[16];
      std::snprintf(monthKey, sizeof monthKey, "%04d-%02d", year, month);
      const bool offline = rng() % 50 == 0;
      const std::string root = offline ? "/media/u/Card" : "/home/u/Pictures";
      // The last number is i % 40, not the month: photo 45 from 2015 lands in a folder ending in
      // 2015-5, as IMG_100045. The base name holds i, so paths stay unique within a shared folder.
      const std::string dir = root + "/" + kPlaces[rng() % 8] + "/" + std::to_string(year) + "-" + std::to_string(i % 40);
      const std::string base = "IMG_" + std::to_string(100000 + i);
      const std::string groupKey = dir + "/" + base;
      const std::string stackId = "st_" + std::to_string(i);
      const std::string source = kSources[rng() % 6];
      const bool camera = source == "相机";
      const std::string model = kCameras[rng() % 7];
      const std::string category = kCategories[rng() % 9];
      // A fifth of the camera shots, about one photo in ten. These get no live video, so a stack
      // has at most two files.
      const bool raw = camera && rng() % 5 == 0;
      const bool live = !raw && rng() % 10 == 0;
      // Adds one file of the current photo. The size and, for camera shots, the lens are drawn
      // anew on each call, so a JPEG and its RAW twin share the model but may differ in lens.
      auto insert = [&](const std::string& name, const std::string& ext, int isRaw, const char* media) {
        file.reset();
        file.bind(1, dir + "/" + name)
            .bind(2, name)
            .bind(3, ext)
            .bind(4, dir)
            .bind(5, groupKey)
            .bind(6, static_cast<std::int64_t>(2'000'000 + rng() % 20'000'000))
            .bind(7, 1.6e9 + i)
            .bind(8, time)
            .bind(9, monthKey)
            .bind(10, std::to_string(year))
            .bind(11, camera ? std::optional<std::string>(model) : std::nullopt)
            .bind(12, camera ? std::optional<std::string>(kLenses[rng() % 5]) : std::nullopt)
            .bind(13, isRaw)
            .bind(14, media)
            .bind(15, std::string(media) == "video" ? std::optional<double>(2.5) : std::nullopt)
            .bind(16, category)
            .bind(17, source)
            .bind(18, offline ? "Card" : "本机")
            .bind(19, root)
            .bind(20, stackId)
            .bind(21, offline ? 0 : 1)
            .run();
      };
      insert(base + ".JPG", "jpg", 0, "photo");
      if (raw) insert(base + ".ARW", "arw", 1, "photo");
      if (live) insert(base + ".MOV", "mov", 0, "video");
      stack.reset();
      stack.bind(1, stackId)
          .bind(2, groupKey)
          .bind(3, dir + "/" + base + ".JPG")
          .bind(4, raw ? std::optional<std::string>(dir + "/" + base + ".ARW") : std::nullopt)
          .bind(5, live ? std::optional<std::string>(dir + "/" + base + ".MOV") : std::nullopt)
          .bind(6, time)
          .bind(7, offline ? 0 : 1)
          .run();
    }
    Revision::bump(c, {"gallery"});
  });
}

// Works byte by byte, so 京 becomes %E4%BA%AC and a slash %2F. The unsigned type matters: isalnum
// is undefined for negative values, and a sign-extended byte would print more than two digits.
inline std::string encode(const std::string& value) {
  std::string out;
  char buf[4];
  for (const unsigned char ch : value) {
    if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.') {
      out += static_cast<char>(ch);
    } else {
      std::snprintf(buf, sizeof buf, "%%%02X", ch);
      out += buf;
    }
  }
  return out;
}

}  // namespace bench::library
