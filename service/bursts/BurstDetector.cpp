#include "bursts/BurstDetector.h"

#include "content/ContentHashes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <tuple>

namespace orvane {

namespace {

std::int64_t daysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2 ? 1 : 0;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return std::int64_t(era) * 146097 + std::int64_t(doe) - 719468;
}

struct Timed {
  BurstFrameInput frame;
  std::int64_t ms = 0;
};

std::string shownTime(const std::string& captureTime, const std::optional<int>& subSecMs) {
  // "2024:01:08 09:30:00" → "2024-01-08 09:30:00.200"
  std::string text = captureTime;
  if (text.size() >= 10) {
    text[4] = '-';
    text[7] = '-';
  }
  if (subSecMs) {
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", *subSecMs);
    text += fraction;
  }
  return text;
}

double rounded(double value, double step) { return std::round(value / step) * step; }

nlohmann::json groupJson(const std::vector<Timed>& group) {
  const std::size_t n = group.size();
  double maxSharp = 0;
  for (const auto& t : group) maxSharp = std::max(maxSharp, t.frame.measure.sharpness);

  std::vector<double> scores(n);
  std::vector<double> sharpShare(n);
  std::size_t best = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& m = group[i].frame.measure;
    sharpShare[i] = maxSharp > 0 ? m.sharpness / maxSharp : 1.0;
    scores[i] = rounded(100.0 * (0.7 * sharpShare[i] + 0.3 * m.exposureQuality()), 0.1);
    if (scores[i] > scores[best]) best = i;
  }

  const double avgGap = n > 1 ? double(group.back().ms - group.front().ms) / 1000.0 / double(n - 1) : 0;
  double simSum = 0;
  std::size_t simCount = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (const auto s = BurstMeasure::similarity(group[i - 1].frame.measure, group[i].frame.measure)) {
      simSum += *s;
      ++simCount;
    }
  }

  nlohmann::json frames = nlohmann::json::array();
  for (std::size_t i = 0; i < n; ++i) {
    const auto& f = group[i].frame;
    nlohmann::json reasons = nlohmann::json::array();
    if (i == best) reasons.push_back("综合最佳");
    if (maxSharp > 0 && sharpShare[i] >= 1.0) reasons.push_back("最清晰");
    if (sharpShare[i] < 0.6) reasons.push_back("相对模糊");
    if (f.measure.highlights > 0.05) reasons.push_back("高光溢出");
    if (f.measure.shadows > 0.05) reasons.push_back("暗部死黑");
    nlohmann::json item = {{"file_path", f.path},
                           {"file_name", f.name},
                           {"capture_time", shownTime(f.captureTime, f.fraction())},
                           {"camera_model", f.camera},
                           {"total_culling_score", scores[i]},
                           {"recommend_keep", i == best ? 1 : 0},
                           {"culling_reasons", reasons},
                           {"burst_avg_gap_sec", rounded(avgGap, 0.001)},
                           {"burst_verify_mode", avgGap < BurstDetector::kCadenceGapSeconds ? "cadence" : "visual"}};
    if (f.size) item["file_size"] = *f.size;
    if (f.width) item["width"] = *f.width;
    if (f.height) item["height"] = *f.height;
    if (simCount > 0) item["burst_visual_sim"] = rounded(simSum / double(simCount), 0.1);
    frames.push_back(std::move(item));
  }
  return frames;
}

}  // namespace

std::optional<std::int64_t> BurstDetector::wallSeconds(const std::string& t) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char tail = 0;
  if (std::sscanf(t.c_str(), "%4d:%2d:%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || h < 0 || mi < 0 || s < 0) {
    return std::nullopt;
  }
  return daysFromCivil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + s;
}

std::vector<std::size_t> BurstDetector::candidates(const std::vector<BurstFrameInput>& frames) {
  std::vector<std::pair<std::int64_t, std::size_t>> timed;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (const auto s = wallSeconds(frames[i].captureTime); s && !frames[i].camera.empty()) timed.emplace_back(*s, i);
  }
  std::sort(timed.begin(), timed.end(), [&](const auto& a, const auto& b) {
    const auto& fa = frames[a.second];
    const auto& fb = frames[b.second];
    return std::tie(fa.folder, fa.camera, a.first, fa.path) < std::tie(fb.folder, fb.camera, b.first, fb.path);
  });
  // Whole seconds hide up to one second of either frame's fraction.
  const std::int64_t reach = kMaxGapMs / 1000 + 1;
  std::vector<std::size_t> picked;
  for (std::size_t k = 0; k < timed.size(); ++k) {
    const auto& f = frames[timed[k].second];
    auto near = [&](std::size_t other) {
      const auto& g = frames[timed[other].second];
      return g.folder == f.folder && g.camera == f.camera && std::llabs(timed[other].first - timed[k].first) <= reach;
    };
    if ((k > 0 && near(k - 1)) || (k + 1 < timed.size() && near(k + 1))) picked.push_back(timed[k].second);
  }
  return picked;
}

namespace {

// The groups, newest first, and (when asked) each one's first frame: what orders them.
nlohmann::json groupsOf(std::vector<BurstFrameInput> frames, std::vector<BurstDetector::First>* firsts) {
  constexpr auto kMinFrames = BurstDetector::kMinFrames;
  constexpr auto kMaxGapMs = BurstDetector::kMaxGapMs;
  const auto wallSeconds = BurstDetector::wallSeconds;
  std::vector<Timed> timed;
  timed.reserve(frames.size());
  for (auto& f : frames) {
    const auto s = wallSeconds(f.captureTime);
    if (!s || f.camera.empty()) continue;
    const std::int64_t ms = *s * 1000 + f.fraction().value_or(0);
    timed.push_back({std::move(f), ms});
  }
  std::sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) {
    return std::tie(a.frame.folder, a.frame.camera, a.ms, a.frame.path) <
           std::tie(b.frame.folder, b.frame.camera, b.ms, b.frame.path);
  });

  std::vector<std::vector<Timed>> found;
  std::vector<Timed> current;
  auto close = [&] {
    if (current.size() >= kMinFrames) found.push_back(std::move(current));
    current.clear();
  };
  for (auto& t : timed) {
    if (!current.empty()) {
      const auto& last = current.back();
      if (last.frame.folder != t.frame.folder || last.frame.camera != t.frame.camera || t.ms - last.ms > kMaxGapMs) close();
    }
    current.push_back(std::move(t));
  }
  close();

  // Newest burst first; the same library always gives the same order.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return BurstDetector::First{a.front().ms, a.front().frame.path}.newerThan({b.front().ms, b.front().frame.path});
  });
  nlohmann::json result = nlohmann::json::array();
  for (const auto& g : found) {
    result.push_back(groupJson(g));
    if (firsts) firsts->push_back({g.front().ms, g.front().frame.path});
  }
  return result;
}

}  // namespace

bool BurstDetector::First::newerThan(const First& other) const {
  return std::tie(other.ms, path) < std::tie(ms, other.path);
}

nlohmann::json BurstDetector::groups(std::vector<BurstFrameInput> frames) { return groupsOf(std::move(frames), nullptr); }

namespace {

// The frames worth measuring, taken out of `frames`, with what their measures are stored by.
std::vector<BurstFrameInput> takeCandidates(std::vector<BurstFrameInput>& frames,
                                            std::vector<BurstMeasures::Stamp>& stamps) {
  const auto picked = BurstDetector::candidates(frames);
  std::vector<BurstFrameInput> chosen;
  chosen.reserve(picked.size());
  for (const auto i : picked) {
    stamps.push_back({frames[i].path, frames[i].size.value_or(0), frames[i].mtime});
    chosen.push_back(std::move(frames[i]));
  }
  return chosen;
}

}  // namespace

nlohmann::json BurstDetector::detect(Database& db, std::vector<BurstFrameInput> frames) {
  std::vector<BurstMeasures::Stamp> stamps;
  std::vector<BurstFrameInput> chosen = takeCandidates(frames, stamps);
  const auto measures = BurstMeasures::cached(db, stamps);
  for (std::size_t k = 0; k < chosen.size(); ++k) chosen[k].measure = measures[k];
  return groups(std::move(chosen));
}

BurstDetector::Draft BurstDetector::draft(Database& db, std::vector<BurstFrameInput> frames) {
  std::vector<BurstMeasures::Stamp> stamps;
  std::vector<BurstFrameInput> chosen = takeCandidates(frames, stamps);
  const auto known = BurstMeasures::stored(db, stamps);
  Draft out;
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    if (known[k]) {
      chosen[k].measure = *known[k];
    } else {
      out.unmeasured.push_back(stamps[k]);
    }
  }
  out.groups = groupsOf(std::move(chosen), &out.firsts);
  return out;
}

std::vector<std::int64_t> BurstDetector::backupCopies(Connection& db,
                                                     const std::vector<const nlohmann::json*>& groups) {
  const auto digests = ContentHashes::loadAll(db);
  // A group's contents: the whole-file digests of its frames, in order; none when a frame has
  // no such digest or has changed since it was taken.
  const auto contentsOf = [&](const nlohmann::json& group) -> std::optional<std::string> {
    std::vector<std::string> parts;
    for (const auto& frame : group) {
      const auto path = frame.value("file_path", std::string());
      const auto it = digests.find(path);
      if (it == digests.end() || !it->second.full) return std::nullopt;
      const auto stamp = FileStamp::of(path);
      if (!stamp || !stamp->sameContentKey(it->second.stamp)) return std::nullopt;
      parts.emplace_back(it->second.full->begin(), it->second.full->end());
    }
    std::sort(parts.begin(), parts.end());
    std::string key;
    for (const auto& p : parts) key += p;
    return key;
  };
  std::unordered_map<std::string, std::size_t> firstWith;  // contents → index of the group
  std::vector<std::int64_t> copies(groups.size(), 0);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const auto contents = digests.empty() ? std::nullopt : contentsOf(*groups[i]);
    if (!contents) continue;
    if (const auto it = firstWith.find(*contents); it != firstWith.end()) {
      ++copies[it->second];
      copies[i] = -1;
      continue;
    }
    firstWith.emplace(*contents, i);
  }
  return copies;
}

void BurstDetector::mergeBackupCopies(Connection& db, nlohmann::json& groups) {
  std::vector<const nlohmann::json*> list;
  for (const auto& group : groups) list.push_back(&group);
  const auto copies = backupCopies(db, list);
  nlohmann::json kept = nlohmann::json::array();
  for (std::size_t i = 0; i < copies.size(); ++i) {
    if (copies[i] < 0) continue;
    if (copies[i] > 0) {
      for (auto& frame : groups[i]) frame["burst_backup_copies"] = copies[i];
    }
    kept.push_back(std::move(groups[i]));
  }
  groups = std::move(kept);
}

std::vector<BurstFrameInput> BurstDetector::indexedFrames(Connection& db, const std::vector<std::string>* onlyPaths) {
  // Display files only, so the RAW and JPEG of one shot count once. The unary plus keeps SQLite
  // off the (online, size) index: most rows qualify, and reading the table in order is four
  // times faster than looking each one up from the index.
  const std::string select =
      "SELECT path, name, dir, camera_model, capture_time, size, width, height, mtime, capture_subsec_ms FROM files "
      "WHERE media_type = 'photo' AND +online = 1 AND display_sort IS NOT NULL AND camera_model IS NOT NULL "
      "AND camera_model <> '' AND capture_time IS NOT NULL";
  std::vector<BurstFrameInput> frames;
  auto read = [&](Statement& st) {
    while (st.step()) {
      BurstFrameInput f;
      f.path = st.text(0);
      f.name = st.text(1);
      f.folder = st.text(2);
      f.camera = st.text(3);
      f.captureTime = st.text(4);
      f.size = st.int64(5);
      f.width = st.optInt64(6);
      f.height = st.optInt64(7);
      f.mtime = st.real(8);
      if (const auto ms = st.optInt64(9)) f.subSecMs = static_cast<int>(*ms);
      frames.push_back(std::move(f));
    }
  };
  if (!onlyPaths) {
    auto st = db.prepare(select);
    read(st);
    return frames;
  }
  auto st = db.prepare(select + " AND path = ?");
  for (const auto& path : *onlyPaths) {
    st.reset();
    st.bind(1, path);
    read(st);
  }
  return frames;
}

}  // namespace orvane
