#pragma once

#include <string>

namespace Exiv2 {
class XmpData;
}

namespace orvane {

// The one form our XMP sidecars are written in: a compact packet without its wrapper, with
// an XML declaration. Throws std::runtime_error when exiv2 cannot encode the data.
std::string encodeSidecarPacket(const Exiv2::XmpData& xmp);

}  // namespace orvane
