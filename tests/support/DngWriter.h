#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

// A minimal little-endian TIFF/DNG writer: enough tags for libraw to take a file for a camera's.
class DngWriter {
 public:
  struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::vector<uint8_t> value;
  };
  static Entry shorts(uint16_t tag, const std::vector<uint16_t>& v);
  static Entry longs(uint16_t tag, const std::vector<uint32_t>& v);
  static Entry bytes(uint16_t tag, std::vector<uint8_t> v);
  static Entry ascii(uint16_t tag, const std::string& s);
  static Entry rationals(uint16_t tag, uint16_t type, const std::vector<int32_t>& pairs);

  DngWriter();
  uint32_t append(const std::vector<uint8_t>& data);
  uint32_t appendIfd(std::vector<Entry> entries);
  bool save(const std::string& path, uint32_t firstIfd);

 private:
  void align();
  std::vector<uint8_t> out_;
};

// A DNG with a grey RGGB sensor image of width × height and, when previewJpeg is given, the
// camera's JPEG preview in IFD 0, as cameras and converters write them.
bool writeDng(const std::string& path, int width, int height, int orientation, const std::string& previewJpeg,
              int previewWidth, int previewHeight);
// A DNG whose RGGB sensor image samples an 8-bit RGB picture of width × height (rows top
// down, three bytes a pixel), so that it develops into that picture.
bool writeBayerDng(const std::string& path, const uint8_t* rgb, int width, int height, int orientation);

}  // namespace fixtures
