#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

class BoundedFile;

// Capture times kept where only older or special cameras keep them: a maker note's own
// structure (Olympus' picture-info text block, Reconyx trail cameras' binary records), the
// Canon CIFF heap of early PowerShot JPEGs, and the "picture info" text of APP12. Every offset
// and length is checked against the block it lies in and the file; nothing throws. Times come
// back as "yyyy:MM:dd HH:mm:ss", the camera's wall clock, and are real dates.
namespace OldCameraTimes {

// A maker note of `size` bytes at `at`, inside a TIFF structure whose header is at `tiffBase`.
std::optional<std::string> makerNote(const BoundedFile& file, std::uint64_t at, std::uint32_t size,
                                     std::uint64_t tiffBase, bool little);
// A CIFF heap ("II" or "MM", header length, "HEAPJPGM") of `size` bytes at `at`, as an APP0
// segment holds it.
std::optional<std::string> ciffHeap(const BoundedFile& file, std::uint64_t at, std::uint64_t size);
// The "TimeDate=" of a picture-info text: seconds on the camera's clock, or a written date.
std::optional<std::string> pictureInfo(std::string_view text);

}  // namespace OldCameraTimes

}  // namespace orvane
