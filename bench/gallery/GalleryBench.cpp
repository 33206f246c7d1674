// Fills an index with a synthetic library (cameras, years, categories, sources, RAW twins,
// live videos, an unmounted drive), serves it on a loopback port and times "api/gallery" and
// "api/search" requests as the gallery sends them: first pages, deep pages, each filter,
// the switches, search words common and rare. Reports p50/p99 per group, and the first page
// after a revision change (when totals and facets are counted again).
#include "../BenchSupport.h"

#include "Database.h"
#include "Revision.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace orvane;

namespace {

const char* kCameras[] = {"ILCE-7M4", "EOS R5", "NIKON Z 8", "X-T5", "iPhone 15 Pro", "DC-S5M2", "Model_X1"};
const char* kLenses[] = {"FE 24-70mm F2.8 GM II", "RF24-70mm F2.8 L IS USM", "NIKKOR Z 24-120mm f/4 S",
                         "XF33mmF1.4 R LM WR", "iPhone 15 Pro back camera 6.765mm f/1.78"};
const char* kCategories[] = {"未分类",     "风光与自然", "人像与纪实", "城市与建筑", "植物与花园",
                             "静物与美食", "夜景与微光", "文档与截屏", "静物与日常"};
const char* kSources[] = {"相机", "相机", "相机", "微信", "截图", "其他"};
const char* kPlaces[] = {"Trip", "Family", "京都", "Street", "Work", "Garden", "夜景", "Food"};

void fill(Database& db, int photos) {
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
      std::snprintf(time, sizeof time, "%04d:%02d:%02d %02d:%02d:%02d", year, month, 1 + static_cast<int>(rng() % 28),
                    static_cast<int>(rng() % 24), static_cast<int>(rng() % 60), static_cast<int>(rng() % 60));
      char monthKey[16];
      std::snprintf(monthKey, sizeof monthKey, "%04d-%02d", year, month);
      const bool offline = rng() % 50 == 0;
      const std::string root = offline ? "/media/u/Card" : "/home/u/Pictures";
      const std::string dir = root + "/" + kPlaces[rng() % 8] + "/" + std::to_string(year) + "-" + std::to_string(i % 40);
      const std::string base = "IMG_" + std::to_string(100000 + i);
      const std::string groupKey = dir + "/" + base;
      const std::string stackId = "st_" + std::to_string(i);
      const std::string source = kSources[rng() % 6];
      const bool camera = source == "相机";
      const std::string model = kCameras[rng() % 7];
      const std::string category = kCategories[rng() % 9];
      const bool raw = camera && rng() % 5 == 0;
      const bool live = !raw && rng() % 10 == 0;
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

std::string encode(const std::string& value) {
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

}  // namespace

int main(int argc, char** argv) {
  const int photos = argc > 1 ? std::atoi(argv[1]) : 100000;
  const fs::path dir = fs::temp_directory_path() / ("orvane-bench-gallery-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    Database db((dir / "index.sqlite").string());
    const auto start = Clock::now();
    fill(db, photos);
    std::printf("index of %d photos built in %.1f s (%s)\n", photos,
                std::chrono::duration<double>(Clock::now() - start).count(), dir.c_str());
    if (std::getenv("ORVANE_BENCH_BUILD_ONLY")) return 0;
    bench::LocalService service(db, dir.string());
    httplib::Client& client = service.client();
    auto timed = [&](const std::string& path) {
      const auto t0 = Clock::now();
      const auto res = client.Get(path);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      if (!res || res->status != 200) std::printf("failed: %s\n", path.c_str());
      return ms;
    };
    auto page = [](const std::string& category, const std::string& camera, const std::string& source,
                   const std::string& year, const std::string& month, int offset, const std::string& extra) {
      return "/api/gallery?category=" + encode(category) + "&camera=" + encode(camera) + "&source=" + encode(source) +
             "&year=" + year + "&month=" + month + "&limit=120&offset=" + std::to_string(offset) + "&online_only=1" +
             extra;
    };

    // The first page after a change counts totals and facets again.
    bench::Figures cold;
    for (int i = 0; i < 5; ++i) {
      db.write([](Connection& c) { Revision::bump(c, {"gallery"}); });
      cold.add(timed(page("ALL", "ALL", "ALL", "ALL", "ALL", 0, "")));
    }

    std::mt19937 rng(11);
    std::vector<std::pair<std::string, std::string>> pages;  // group, request
    for (int round = 0; round < 40; ++round) {
      pages.push_back({"first pages", page("ALL", "ALL", "ALL", "ALL", "ALL", 120 * static_cast<int>(rng() % 20), "")});
      pages.push_back({"deep pages", page("ALL", "ALL", "ALL", "ALL", "ALL", 120 * static_cast<int>(rng() % 800), "")});
      pages.push_back({"category", page(kCategories[rng() % 9], "ALL", "ALL", "ALL", "ALL", 0, "")});
      pages.push_back({"camera", page("ALL", kCameras[rng() % 7], "ALL", "ALL", "ALL", 120 * static_cast<int>(rng() % 5), "")});
      pages.push_back({"source", page("ALL", "ALL", kSources[rng() % 6], "ALL", "ALL", 0, "")});
      pages.push_back({"year", page("ALL", "ALL", "ALL", std::to_string(2012 + rng() % 14), "ALL", 0, "")});
      pages.push_back({"month", page("ALL", "ALL", "ALL", "ALL", "2019-0" + std::to_string(1 + rng() % 9), 0, "")});
      pages.push_back({"camera+year", page("ALL", kCameras[rng() % 7], "ALL", std::to_string(2012 + rng() % 14), "ALL", 0, "")});
      pages.push_back({"photography only", page("ALL", "ALL", "ALL", "ALL", "ALL", 0, "&photography_only=1")});
      pages.push_back({"raw only", page("ALL", "ALL", "ALL", "ALL", "ALL", 120 * static_cast<int>(rng() % 50), "&raw_only=1")});
      pages.push_back({"category+switches", page(kCategories[rng() % 9], "ALL", "ALL", "ALL", "ALL", 0, "&photography_only=1&raw_only=1")});
      pages.push_back({"statistics", "/api/gallery?limit=1&online_only=1"});
    }
    const std::vector<std::string> words = {"eos",   "iphone", "京都",     "2019-05", "img_100999", "rf24-70mm",
                                            "夜景",  "garden", "风光与自然", "nothing-matches", "street 2020",
                                            "x-t5 2024"};
    std::vector<std::string> searches;
    for (int round = 0; round < 25; ++round) {
      for (const auto& w : words) {
        searches.push_back("/api/search?q=" + encode(w) + "&limit=120&offset=" + std::to_string(120 * (round % 3)) +
                           "&online_only=1" + (round % 4 == 0 ? "&photography_only=1" : ""));
      }
    }
    // Warm the facet cache of each switch combination once, as the first request of a session does.
    for (const auto& extra : {"", "&photography_only=1", "&raw_only=1", "&photography_only=1&raw_only=1"}) {
      timed(page("ALL", "ALL", "ALL", "ALL", "ALL", 0, extra));
    }
    bench::Figures pageFigures;
    bench::Figures searchFigures;
    std::map<std::string, bench::Figures> groups;
    for (const auto& [group, p] : pages) {
      const double ms = timed(p);
      pageFigures.add(ms);
      groups[group].add(ms);
    }
    for (const auto& s : searches) {
      const double ms = timed(s);
      searchFigures.add(ms);
      groups["search " + s.substr(s.find("q=") + 2, s.find('&') - s.find("q=") - 2)].add(ms);
    }
    for (auto& [group, figures] : groups) {
      std::printf("  %-32s p50 %7.2f ms  max %7.2f ms\n", group.c_str(), figures.at(0.5), figures.at(1.0));
    }

    std::printf("api/gallery: %zu requests, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", pageFigures.ms.size(),
                pageFigures.at(0.5), pageFigures.at(0.99), pageFigures.at(1.0));
    std::printf("api/search:  %zu requests, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", searchFigures.ms.size(),
                searchFigures.at(0.5), searchFigures.at(0.99), searchFigures.at(1.0));
    std::printf("first page after a revision change (totals and facets counted): p50 %.2f ms, max %.2f ms\n",
                cold.at(0.5), cold.at(1.0));
  }
  // ORVANE_BENCH_KEEP=1 leaves the index for a look at its query plans.
  if (!std::getenv("ORVANE_BENCH_KEEP")) fs::remove_all(dir);
  return 0;
}
