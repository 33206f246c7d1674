/*
 * Builds a small DNG in memory and writes it to disk in one go. The two public functions make a
 * 16-bit sensor buffer, one flat grey and one sampled from a picture, and hand it to a shared
 * function that lays out the tags. Blocks are appended before the directory that points to them,
 * since an entry holds the offset that append or appendIfd returned. The offset of the first
 * directory goes into the header last, in save.
 */
#include "DngWriter.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <fstream>

namespace fixtures {

namespace {

template <class T>
std::vector<uint8_t> bytesOf(const std::vector<T>& v) {
  // The copy keeps the host's byte order, which matches the file's little-endian header on a
  // little-endian machine.
  std::vector<uint8_t> b(v.size() * sizeof(T));
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}

template <class T>
void put(std::vector<uint8_t>& b, T value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  b.insert(b.end(), p, p + sizeof(T));
}

// ColorMatrix1 (XYZ to camera): nine signed ratios as numerator and denominator pairs.
using ColorMatrix = std::vector<int32_t>;
const ColorMatrix kIdentity = {10000, 10000, 0, 10000, 0, 10000, 0, 10000, 10000, 10000,
                               0,     10000, 0, 10000, 0, 10000, 10000, 10000};
// XYZ to linear sRGB: the sensor's channels are then those of the picture it samples.
const ColorMatrix kLinearSrgb = {32406, 10000, -15372, 10000, -4986, 10000, -9689, 10000, 18758,
                                 10000, 415,   10000,  557,    10000, -2040, 10000, 10570, 10000};

// Without a preview, the first directory describes the sensor image itself. With one, it describes
// the JPEG, and tag 330 points to a second directory for the sensor. Tag 254 is 0 for the full
// image and 1 for the reduced one. The sensor buffer must hold width × height samples of two
// bytes, as the tags declare.
bool writeSensorDng(const std::string& path, int width, int height, int orientation, const std::vector<uint8_t>& sensor,
                    const std::string& previewJpeg, int previewWidth, int previewHeight,
                    const std::vector<int32_t>& colorMatrix) {
  using W = DngWriter;
  DngWriter dng;
  const uint32_t sensorAt = dng.append(sensor);
  const std::vector<W::Entry> raw = {
      W::longs(256, {uint32_t(width)}), W::longs(257, {uint32_t(height)}), W::shorts(258, {16}), W::shorts(259, {1}),
      W::shorts(262, {32803}), W::longs(273, {sensorAt}), W::shorts(277, {1}), W::longs(278, {uint32_t(height)}),
      W::longs(279, {uint32_t(sensor.size())}), W::shorts(284, {1}), W::shorts(33421, {2, 2}),
      W::bytes(33422, {0, 1, 1, 2}), W::longs(50717, {65535})};
  std::vector<W::Entry> first = {
      W::ascii(271, "Orvane"), W::ascii(272, "Test Camera"), W::shorts(274, {uint16_t(orientation)}),
      W::bytes(50706, {1, 4, 0, 0}), W::ascii(50708, "Orvane Test Camera"),
      W::rationals(50721, 10, colorMatrix),
      W::rationals(50728, 5, {1, 1, 1, 1, 1, 1}), W::shorts(50778, {21})};
  if (previewJpeg.empty()) {
    first.push_back(W::longs(254, {0}));
    first.insert(first.end(), raw.begin(), raw.end());
  } else {
    std::vector<W::Entry> rawIfd = raw;
    rawIfd.push_back(W::longs(254, {0}));
    first.push_back(W::longs(330, {dng.appendIfd(rawIfd)}));
    const uint32_t previewAt = dng.append(std::vector<uint8_t>(previewJpeg.begin(), previewJpeg.end()));
    for (W::Entry e : {W::longs(254, {1}), W::longs(256, {uint32_t(previewWidth)}), W::longs(257, {uint32_t(previewHeight)}),
                       W::shorts(258, {8, 8, 8}), W::shorts(259, {7}), W::shorts(262, {6}), W::longs(273, {previewAt}),
                       W::shorts(277, {3}), W::longs(278, {uint32_t(previewHeight)}),
                       W::longs(279, {uint32_t(previewJpeg.size())}), W::shorts(284, {1})}) {
      first.push_back(e);
    }
  }
  return dng.save(path, dng.appendIfd(first));
}

}  // namespace

DngWriter::Entry DngWriter::shorts(uint16_t tag, const std::vector<uint16_t>& v) {
  return {tag, 3, uint32_t(v.size()), bytesOf(v)};
}
DngWriter::Entry DngWriter::longs(uint16_t tag, const std::vector<uint32_t>& v) {
  return {tag, 4, uint32_t(v.size()), bytesOf(v)};
}
DngWriter::Entry DngWriter::bytes(uint16_t tag, std::vector<uint8_t> v) {
  const auto count = uint32_t(v.size());
  return {tag, 1, count, std::move(v)};
}
DngWriter::Entry DngWriter::ascii(uint16_t tag, const std::string& s) {
  // The count takes in the closing zero byte, as TIFF wants: "Orvane" is stored as 7 bytes.
  return {tag, 2, uint32_t(s.size() + 1), std::vector<uint8_t>(s.c_str(), s.c_str() + s.size() + 1)};
}
DngWriter::Entry DngWriter::rationals(uint16_t tag, uint16_t type, const std::vector<int32_t>& pairs) {
  // Two integers make one value, so the 18 numbers of a colour matrix give a count of 9.
  return {tag, type, uint32_t(pairs.size() / 2), bytesOf(pairs)};
}

DngWriter::DngWriter() { out_ = {'I', 'I', 42, 0, 0, 0, 0, 0}; }

uint32_t DngWriter::append(const std::vector<uint8_t>& data) {
  align();
  const auto at = uint32_t(out_.size());
  out_.insert(out_.end(), data.begin(), data.end());
  return at;
}

uint32_t DngWriter::appendIfd(std::vector<Entry> entries) {
  // TIFF requires ascending tags; sorting here lets callers list entries in any order.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  align();
  const auto at = uint32_t(out_.size());
  // Values too long for an entry start after the 2-byte count, 12 bytes for each entry and the
  // 4-byte link to a next directory. With at = 8 and 3 entries that is 8 + 2 + 36 + 4 = 50.
  const uint32_t extra = at + 2 + 12 * uint32_t(entries.size()) + 4;
  std::vector<uint8_t> ifd, tail;
  put<uint16_t>(ifd, uint16_t(entries.size()));
  for (const Entry& e : entries) {
    put(ifd, e.tag);
    put(ifd, e.type);
    put(ifd, e.count);
    if (e.value.size() <= 4) {
      // Values of up to 4 bytes sit in the entry itself, padded with zeros: a single short fills 2
      // bytes and leaves 2 zeros.
      std::vector<uint8_t> inline4 = e.value;
      inline4.resize(4);
      ifd.insert(ifd.end(), inline4.begin(), inline4.end());
    } else {
      put<uint32_t>(ifd, extra + uint32_t(tail.size()));
      tail.insert(tail.end(), e.value.begin(), e.value.end());
      // Padding keeps the next value's offset even, because extra is even too.
      if (tail.size() % 2) tail.push_back(0);
    }
  }
  // A zero link ends the chain of directories.
  put<uint32_t>(ifd, 0);
  out_.insert(out_.end(), ifd.begin(), ifd.end());
  out_.insert(out_.end(), tail.begin(), tail.end());
  return at;
}

bool DngWriter::save(const std::string& path, uint32_t firstIfd) {
  // The constructor reserved bytes 4 to 7 of the header for this offset.
  std::memcpy(out_.data() + 4, &firstIfd, 4);
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(out_.data()), std::streamsize(out_.size()));
  return bool(file);
}

void DngWriter::align() {
  // TIFF offsets must be even, so an odd length gets one zero byte before the next block.
  if (out_.size() % 2) out_.push_back(0);
}

bool writeDng(const std::string& path, int width, int height, int orientation, const std::string& previewJpeg,
              int previewWidth, int previewHeight) {
  std::vector<uint8_t> sensor(static_cast<size_t>(width) * height * 2);
  for (size_t i = 0; i < sensor.size(); i += 2) {
    // Low byte first, each sample is 0x6000, or 24576 of the white level 65535.
    sensor[i] = 0x00;
    sensor[i + 1] = 0x60;
  }
  return writeSensorDng(path, width, height, orientation, sensor, previewJpeg, previewWidth, previewHeight, kIdentity);
}

bool writeBayerDng(const std::string& path, const uint8_t* rgb, int width, int height, int orientation) {
  // RGGB: red on even rows and columns, blue on odd ones, green between. The sensor is linear,
  // so the 8-bit (gamma-encoded) values are linearised before they are scaled to 16 bits.
  std::vector<uint16_t> linear(256);
  // Adding 0.5 rounds to the nearest integer: 0 stays 0, 128 becomes about 14386 and 255 becomes
  // 65535.
  for (int v = 0; v < 256; ++v) linear[v] = uint16_t(65535.0 * std::pow(v / 255.0, 2.2) + 0.5);
  std::vector<uint8_t> sensor(static_cast<size_t>(width) * height * 2);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int channel = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
      // Each pixel keeps one of its three colours. At x = 1, y = 1 in a picture 4 wide the channel
      // is 2, so the byte read is (4 + 1) × 3 + 2 = 17.
      const uint16_t value = linear[rgb[(static_cast<size_t>(y) * width + x) * 3 + channel]];
      std::memcpy(&sensor[(static_cast<size_t>(y) * width + x) * 2], &value, 2);
    }
  }
  return writeSensorDng(path, width, height, orientation, sensor, {}, 0, 0, kLinearSrgb);
}

}  // namespace fixtures
