#include "bursts/BurstMeasures.h"

#include "base/PathText.h"
#include "scene/FrameQuality.h"
#include "media/MediaProbe.h"
#include "media/ThumbnailRenderer.h"

#include <vips/vips8>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace orvane {

namespace {

constexpr int kSignatureSide = 8;
constexpr unsigned kMeasureThreads = 4;

std::string toHex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const auto b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

std::vector<std::uint8_t> fromHex(const std::string& text) {
  auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::vector<std::uint8_t> bytes;
  if (text.size() % 2 != 0) return bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(value(text[i]) * 16 + value(text[i + 1])));
  }
  return bytes;
}

// Grey pixels of a small upright rendering, or nothing.
bool greyPixels(const std::string& path, std::vector<std::uint8_t>& grey, int& width, int& height) {
  const auto rendered = ThumbnailRenderer::render(path, BurstMeasures::kRenderEdge);
  if (rendered.outcome != ThumbnailRenderer::Outcome::Rendered) return false;
  try {
    vips::VImage image = vips::VImage::new_from_buffer(rendered.jpeg.data(), rendered.jpeg.size(), "");
    image = image.colourspace(VIPS_INTERPRETATION_B_W);
    if (image.bands() > 1) image = image.extract_band(0);
    image = image.cast(VIPS_FORMAT_UCHAR);
    width = image.width();
    height = image.height();
    std::size_t size = 0;
    void* memory = image.write_to_memory(&size);
    const auto* bytes = static_cast<const std::uint8_t*>(memory);
    grey.assign(bytes, bytes + size);
    g_free(memory);
    return width > 2 && height > 2 && grey.size() == static_cast<std::size_t>(width) * height;
  } catch (const vips::VError&) {
    vips_error_clear();
    return false;
  }
}

}  // namespace

std::optional<double> BurstMeasure::similarity(const BurstMeasure& a, const BurstMeasure& b) {
  if (a.signature.empty() || a.signature.size() != b.signature.size()) return std::nullopt;
  double diff = 0;
  for (std::size_t i = 0; i < a.signature.size(); ++i) diff += std::abs(int(a.signature[i]) - int(b.signature[i]));
  return 100.0 * (1.0 - diff / (255.0 * double(a.signature.size())));
}

double BurstMeasure::exposureQuality() const {
  return FrameQuality::exposure({.median = brightness, .highClip = highlights, .lowClip = shadows});
}

BurstMeasure BurstMeasures::measure(const std::string& path) {
  BurstMeasure m;
  if (const auto info = MediaProbe::probe(path, MediaProbe::kindOf(lastPathComponent(path)))) {
    m.subSecMs = info->subSecMs;
  }
  std::vector<std::uint8_t> grey;
  int w = 0;
  int h = 0;
  if (!greyPixels(path, grey, w, h)) return m;

  const cv::Mat pixels(h, w, CV_8UC1, grey.data());
  const FrameTones tones = FrameQuality::tones(pixels);
  m.brightness = tones.median;
  m.highlights = tones.highClip;
  m.shadows = tones.lowClip;
  m.sharpness = FrameQuality::sharpness(pixels);

  m.signature.assign(kSignatureSide * kSignatureSide, 0);
  for (int by = 0; by < kSignatureSide; ++by) {
    for (int bx = 0; bx < kSignatureSide; ++bx) {
      const int x0 = bx * w / kSignatureSide;
      const int x1 = std::max(x0 + 1, (bx + 1) * w / kSignatureSide);
      const int y0 = by * h / kSignatureSide;
      const int y1 = std::max(y0 + 1, (by + 1) * h / kSignatureSide);
      double s = 0;
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) s += grey[std::size_t(y) * w + x];
      }
      m.signature[std::size_t(by * kSignatureSide + bx)] = static_cast<std::uint8_t>(s / double((x1 - x0) * (y1 - y0)));
    }
  }
  return m;
}

namespace {

void dropOtherMeasures(Database& db) {
  {
    auto st = db.reader().prepare("SELECT value FROM meta WHERE key = 'burst_measures_version'");
    if (st.step() && st.text(0) == BurstMeasures::kVersion) return;
  }
  db.write([](Connection& c) {
    // Looked at again in the write: two runs that both saw the old version would otherwise
    // each delete what the other had just measured.
    {
      auto st = c.prepare("SELECT value FROM meta WHERE key = 'burst_measures_version'");
      if (st.step() && st.text(0) == BurstMeasures::kVersion) return;
    }
    c.prepare("DELETE FROM burst_measures").run();
    c.prepare("INSERT INTO meta (key, value) VALUES ('burst_measures_version', ?) "
              "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
        .bind(1, std::string(BurstMeasures::kVersion))
        .run();
  });
}

void save(Database& db, const std::vector<BurstMeasures::Stamp>& files, const std::vector<BurstMeasure>& measures,
          std::size_t from, std::size_t to) {
  db.write([&](Connection& c) {
    auto st = c.prepare(
        "INSERT OR REPLACE INTO burst_measures (path, size, mtime, subsec_ms, sharpness, brightness, highlights, "
        "shadows, signature) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (std::size_t i = from; i < to; ++i) {
      const auto& m = measures[i];
      st.reset();
      st.bind(1, files[i].path).bind(2, files[i].size).bind(3, files[i].mtime);
      if (m.subSecMs) {
        st.bind(4, static_cast<std::int64_t>(*m.subSecMs));
      } else {
        st.bindNull(4);
      }
      st.bind(5, m.sharpness).bind(6, m.brightness).bind(7, m.highlights).bind(8, m.shadows).bind(9, toHex(m.signature));
      st.run();
    }
  });
}

}  // namespace

std::vector<std::optional<BurstMeasure>> BurstMeasures::stored(Database& db, const std::vector<Stamp>& files) {
  dropOtherMeasures(db);
  std::vector<std::optional<BurstMeasure>> result(files.size());
  auto st = db.reader().prepare(
      "SELECT subsec_ms, sharpness, brightness, highlights, shadows, signature FROM burst_measures "
      "WHERE path = ? AND size = ? AND mtime = ?");
  for (std::size_t i = 0; i < files.size(); ++i) {
    st.reset();
    st.bind(1, files[i].path).bind(2, files[i].size).bind(3, files[i].mtime);
    if (!st.step()) continue;
    BurstMeasure m;
    if (const auto ms = st.optInt64(0)) m.subSecMs = static_cast<int>(*ms);
    m.sharpness = st.real(1);
    m.brightness = st.real(2);
    m.highlights = st.real(3);
    m.shadows = st.real(4);
    m.signature = fromHex(st.text(5));
    result[i] = std::move(m);
  }
  return result;
}

std::vector<BurstMeasure> BurstMeasures::measureAndStore(Database& db, const std::vector<Stamp>& files,
                                                         const std::function<void(std::size_t)>& progress,
                                                         const std::function<bool()>& stop) {
  dropOtherMeasures(db);
  std::vector<BurstMeasure> result(files.size());
  for (std::size_t from = 0; from < files.size(); from += kBatch) {
    if (stop && stop()) break;
    const std::size_t to = std::min(files.size(), from + kBatch);
    std::atomic<std::size_t> next{from};
    std::vector<std::thread> workers;
    const unsigned threads = std::min<unsigned>(kMeasureThreads, static_cast<unsigned>(to - from));
    for (unsigned t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        for (std::size_t k = next++; k < to; k = next++) result[k] = measure(files[k].path);
      });
    }
    for (auto& w : workers) w.join();
    save(db, files, result, from, to);
    if (progress) progress(to - from);
  }
  return result;
}

std::vector<BurstMeasure> BurstMeasures::cached(Database& db, const std::vector<Stamp>& files) {
  const auto known = stored(db, files);
  std::vector<BurstMeasure> result(files.size());
  std::vector<Stamp> missing;
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (known[i]) {
      result[i] = *known[i];
    } else {
      missing.push_back(files[i]);
      at.push_back(i);
    }
  }
  if (missing.empty()) return result;
  auto measured = measureAndStore(db, missing);
  for (std::size_t k = 0; k < at.size(); ++k) result[at[k]] = std::move(measured[k]);
  return result;
}

}  // namespace orvane
