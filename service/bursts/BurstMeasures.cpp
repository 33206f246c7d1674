#include "bursts/BurstMeasures.h"

#include "base/PathText.h"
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
  const double offCentre = std::abs(brightness - 0.5) * 2;  // 0 centred … 1 black or white
  const double q = 1.0 - 0.5 * offCentre - 1.5 * highlights - 1.0 * shadows;
  return std::clamp(q, 0.0, 1.0);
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

  double sum = 0;
  std::size_t bright = 0;
  std::size_t dark = 0;
  for (const auto v : grey) {
    sum += v;
    bright += v >= 250 ? 1 : 0;
    dark += v <= 5 ? 1 : 0;
  }
  const double n = double(grey.size());
  m.brightness = sum / n / 255.0;
  m.highlights = double(bright) / n;
  m.shadows = double(dark) / n;

  // Variance of the 4-neighbour Laplacian over the inner pixels.
  double lapSum = 0;
  double lapSq = 0;
  std::size_t count = 0;
  for (int y = 1; y + 1 < h; ++y) {
    for (int x = 1; x + 1 < w; ++x) {
      const auto at = [&](int xx, int yy) { return double(grey[std::size_t(yy) * w + xx]); };
      const double lap = 4 * at(x, y) - at(x - 1, y) - at(x + 1, y) - at(x, y - 1) - at(x, y + 1);
      lapSum += lap;
      lapSq += lap * lap;
      ++count;
    }
  }
  if (count > 0) {
    const double mean = lapSum / double(count);
    m.sharpness = lapSq / double(count) - mean * mean;
  }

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

std::vector<BurstMeasure> BurstMeasures::cached(Database& db, const std::vector<Stamp>& files) {
  std::vector<BurstMeasure> result(files.size());
  std::vector<std::size_t> missing;
  {
    auto st = db.reader().prepare(
        "SELECT subsec_ms, sharpness, brightness, highlights, shadows, signature FROM burst_measures "
        "WHERE path = ? AND size = ? AND mtime = ?");
    for (std::size_t i = 0; i < files.size(); ++i) {
      st.reset();
      st.bind(1, files[i].path).bind(2, files[i].size).bind(3, files[i].mtime);
      if (!st.step()) {
        missing.push_back(i);
        continue;
      }
      auto& m = result[i];
      if (const auto ms = st.optInt64(0)) m.subSecMs = static_cast<int>(*ms);
      m.sharpness = st.real(1);
      m.brightness = st.real(2);
      m.highlights = st.real(3);
      m.shadows = st.real(4);
      m.signature = fromHex(st.text(5));
    }
  }
  if (missing.empty()) return result;

  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  const unsigned threads = std::min<unsigned>(kMeasureThreads, static_cast<unsigned>(missing.size()));
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (std::size_t k = next++; k < missing.size(); k = next++) result[missing[k]] = measure(files[missing[k]].path);
    });
  }
  for (auto& w : workers) w.join();

  db.write([&](Connection& c) {
    auto st = c.prepare(
        "INSERT OR REPLACE INTO burst_measures (path, size, mtime, subsec_ms, sharpness, brightness, highlights, "
        "shadows, signature) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const auto i : missing) {
      const auto& m = result[i];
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
  return result;
}

}  // namespace orvane
