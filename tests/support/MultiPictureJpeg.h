#pragma once

#include <cstdint>
#include <string>

namespace fixtures {

inline void putLittle(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A camera-style JPEG: the main picture with an APP2 Multi-Picture index right after its
// start, and `preview` appended after it as the index's second image, of `type`.
// `offsetShift` moves the preview's recorded offset, to point it somewhere wrong.
inline std::string withMultiPicturePreview(const std::string& main, const std::string& preview, uint32_t type,
                                           int64_t offsetShift = 0) {
  std::string tiff = "II*";
  tiff.push_back('\0');
  putLittle(tiff, 8, 4);   // first IFD
  putLittle(tiff, 3, 2);   // three tags
  putLittle(tiff, 0xB000, 2), putLittle(tiff, 7, 2), putLittle(tiff, 4, 4), tiff += "0100";
  putLittle(tiff, 0xB001, 2), putLittle(tiff, 4, 2), putLittle(tiff, 1, 4), putLittle(tiff, 2, 4);
  putLittle(tiff, 0xB002, 2), putLittle(tiff, 7, 2), putLittle(tiff, 32, 4), putLittle(tiff, 50, 4);
  putLittle(tiff, 0, 4);   // no next IFD
  const size_t segment = 2 + 2 + 4 + tiff.size() + 32;
  const size_t mainSize = 2 + segment + main.size() - 2;
  const size_t tiffStart = 2 + 4 + 4;
  putLittle(tiff, 0x20030000, 4), putLittle(tiff, static_cast<uint32_t>(mainSize), 4), putLittle(tiff, 0, 4);
  putLittle(tiff, 0, 4);
  putLittle(tiff, type, 4), putLittle(tiff, static_cast<uint32_t>(preview.size()), 4);
  putLittle(tiff, static_cast<uint32_t>(static_cast<int64_t>(mainSize - tiffStart) + offsetShift), 4);
  putLittle(tiff, 0, 4);
  std::string out = "\xFF\xD8\xFF\xE2";
  const size_t length = segment - 2;
  out.push_back(static_cast<char>(length >> 8));
  out.push_back(static_cast<char>(length & 0xFF));
  out += std::string("MPF\0", 4) + tiff;
  out += main.substr(2);
  return out + preview;
}

}  // namespace fixtures
