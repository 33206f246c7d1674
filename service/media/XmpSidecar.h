#pragma once

#include <map>
#include <optional>
#include <string>

namespace Exiv2 {
class XmpData;
}

namespace orvane {

// The one form our XMP sidecars are written in: a compact packet without its wrapper, with
// an XML declaration. Throws std::runtime_error when exiv2 cannot encode the data.
std::string encodeSidecarPacket(const Exiv2::XmpData& xmp);

// A sidecar packet (empty for a new sidecar) with the given XMP properties set (none removes
// one); everything else it holds, ratings and develop settings among them, stays. Throws
// std::runtime_error with the user's words when the packet cannot be read or written.
std::string mergedSidecarPacket(const std::string& packet,
                                const std::map<std::string, std::optional<std::string>>& values);

}  // namespace orvane
