#pragma once

// Small noise JPEGs for the benchmarks that rewrite metadata: IMG_<10000 + i>.jpg, each with a
// capture time of its own and the model "Bench Camera", the same bytes written into every
// folder given (the work copy and the one an anchor tool works on).
#include <exiv2/exiv2.hpp>
#include <vips/vips8>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace bench {

// everyDate: the digitized and modify times carry the capture time too, as cameras write them.
inline void writeDatedJpegs(const std::vector<std::filesystem::path>& folders, int count, int width, int height,
                            bool everyDate) {
  for (const auto& folder : folders) std::filesystem::create_directories(folder);
  const vips::VImage image = vips::VImage::gaussnoise(width, height).cast(VIPS_FORMAT_UCHAR);
  void* buffer = nullptr;
  size_t length = 0;
  image.write_to_buffer(".jpg[Q=85]", &buffer, &length);
  const std::string plain(static_cast<const char*>(buffer), length);
  g_free(buffer);
  for (int i = 0; i < count; ++i) {
    auto jpeg = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(plain.data()), static_cast<long>(plain.size()));
    Exiv2::ExifData exif;
    char when[32];
    std::snprintf(when, sizeof when, "2023:%02d:%02d %02d:%02d:%02d", 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i * 7) % 60);
    exif["Exif.Photo.DateTimeOriginal"] = when;
    if (everyDate) {
      exif["Exif.Photo.DateTimeDigitized"] = when;
      exif["Exif.Image.DateTime"] = when;
    }
    exif["Exif.Image.Model"] = "Bench Camera";
    jpeg->setExifData(exif);
    jpeg->writeMetadata();
    Exiv2::BasicIo& io = jpeg->io();
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf data = io.read(static_cast<long>(io.size()));
    const std::string name = "IMG_" + std::to_string(10000 + i) + ".jpg";
    for (const auto& folder : folders) {
      std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(data.pData_), data.size_);
    }
  }
}

// Every file of a folder by name, with a hash of its bytes: what an undo of a rewrite must
// bring back.
inline std::map<std::string, std::size_t> contentHashes(const std::filesystem::path& folder) {
  std::map<std::string, std::size_t> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    out[entry.path().filename().string()] = std::hash<std::string>{}(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  return out;
}

}  // namespace bench
