#include "media/ExivImages.h"

#include <exiv2/matroskavideo.hpp>
#include <exiv2/quicktimevideo.hpp>
#include <exiv2/riffvideo.hpp>

#include <stdexcept>
#include <utility>

namespace orvane {

namespace {
// exiv2's own number for ASF: its header does not compile outside exiv2's tree.
constexpr int kAsf = 24;
}  // namespace

bool ExivImages::isVideoType(int type) {
  return type == Exiv2::ImageType::qtime || type == Exiv2::ImageType::riff || type == Exiv2::ImageType::mkv ||
         type == kAsf;
}

Exiv2::Image::AutoPtr ExivImages::open(Exiv2::BasicIo::AutoPtr io) {
  const int type = Exiv2::ImageFactory::getType(*io);
  if (type == Exiv2::ImageType::none || isVideoType(type)) {
    throw std::runtime_error("文件已损坏或格式无法识别，未改动。");
  }
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(std::move(io));
  if (!image.get()) throw std::runtime_error("文件已损坏或格式无法识别，未改动。");
  return image;
}

}  // namespace orvane
