#pragma once

// What the benchmarks share to write their generated photos.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop
#include <vips/vips8>

#include <filesystem>
#include <fstream>
#include <vector>

namespace bench {

// The image encoded as the file type of the suffix (".jpg[Q=85]", ".tif" …).
inline std::vector<unsigned char> encode(const vips::VImage& image, const char* suffix) {
  void* buf = nullptr;
  size_t size = 0;
  image.write_to_buffer(suffix, &buf, &size);
  std::vector<unsigned char> bytes(static_cast<unsigned char*>(buf), static_cast<unsigned char*>(buf) + size);
  g_free(buf);
  return bytes;
}

// The encoded image with its EXIF as fill(Exiv2::ExifData&) leaves it.
template <class Fill>
std::vector<unsigned char> withExif(const std::vector<unsigned char>& bytes, Fill fill) {
  auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
  image->readMetadata();
  Exiv2::ExifData data = image->exifData();
  fill(data);
  image->setExifData(data);
  image->writeMetadata();
  auto& io = image->io();
  io.seek(0, Exiv2::BasicIo::beg);
  const auto buf = io.read(static_cast<long>(io.size()));
  return {buf.pData_, buf.pData_ + buf.size_};
}

inline void writeFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace bench
