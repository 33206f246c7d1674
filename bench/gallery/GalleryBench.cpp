// Fills an index with a synthetic library (cameras, years, categories, sources, RAW twins,
// live videos, an unmounted drive), serves it on a loopback port and times "api/gallery" and
// "api/search" requests as the gallery sends them: first pages, deep pages, each filter,
// the switches, search words common and rare. Reports p50/p99 per group, and the first page
// after a revision change (when totals and facets are counted again).
#include "../BenchSupport.h"
#include "../support/SyntheticLibrary.h"

#include "index/Database.h"
#include "index/Revision.h"
#include "../support/BenchHome.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace orvane;
using namespace bench::library;

int main(int argc, char** argv) {
  const int photos = argc > 1 ? std::atoi(argv[1]) : 100000;
  const fs::path dir = fs::temp_directory_path() / ("orvane-bench-gallery-" + std::to_string(::getpid()));
  bench::homeAt(dir);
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

    // Eight clients at once, as the grid's prefetch does, at fixed depths: the deep pages'
    // figures beside the first page's, read in the same rounds.
    const auto totals = client.Get(page("ALL", "ALL", "ALL", "ALL", "ALL", 0, ""));
    const int stacks = totals ? nlohmann::json::parse(totals->body).value("total_stacks", 0) : 0;
    const std::vector<int> depths = {0, stacks / 2, std::max(0, stacks - 120)};
    std::map<int, bench::Figures> atDepth;
    std::mutex figuresMutex;
    // The service's threads open their index connection on their first request (once a thread,
    // a few milliseconds): eight clients ask first, untimed, so that cost is not put on the
    // depth that happens to be timed first.
    {
      std::vector<std::thread> clients;
      for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&] {
          httplib::Client own("127.0.0.1", service.port());
          own.set_default_headers({{AccessToken::kHeader, service.token()}});
          for (int i = 0; i < 5; ++i) own.Get(page("ALL", "ALL", "ALL", "ALL", "ALL", 120 * i, ""));
        });
      }
      for (auto& t : clients) t.join();
    }
    for (int round = 0; round < 3; ++round) {
      for (const int depth : depths) {
        std::vector<std::thread> clients;
        for (int c = 0; c < 8; ++c) {
          clients.emplace_back([&, depth] {
            httplib::Client own("127.0.0.1", service.port());
            own.set_default_headers({{AccessToken::kHeader, service.token()}});
            own.set_keep_alive(true);
            for (int i = 0; i < 25; ++i) {
              const auto t0 = Clock::now();
              const auto res = own.Get(page("ALL", "ALL", "ALL", "ALL", "ALL", depth, ""));
              const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
              std::lock_guard lock(figuresMutex);
              if (!res || res->status != 200) std::printf("failed at offset %d\n", depth);
              atDepth[depth].add(ms);
            }
          });
        }
        for (auto& t : clients) t.join();
      }
    }
    const double shallowP99 = atDepth[0].at(0.99);
    for (const int depth : depths) {
      std::printf("8 clients, offset %6d: p50 %7.2f ms  p99 %7.2f ms  (p99 %.2f× the first page's)\n", depth,
                  atDepth[depth].at(0.5), atDepth[depth].at(0.99),
                  shallowP99 > 0 ? atDepth[depth].at(0.99) / shallowP99 : 0.0);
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
