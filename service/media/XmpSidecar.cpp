/*
 * Sets or removes single properties in an XMP packet: the packet is decoded, edited in memory and
 * encoded again, so properties the caller does not name survive.
 */
#include "media/XmpSidecar.h"

#include "media/MediaProbe.h"

#include <stdexcept>

// exiv2 0.27 still names std::auto_ptr in its headers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace orvane {

std::string encodeSidecarPacket(const Exiv2::XmpData& xmp) {
  std::string out;
  if (Exiv2::XmpParser::encode(out, xmp, Exiv2::XmpParser::omitPacketWrapper | Exiv2::XmpParser::useCompactFormat) !=
      0) {
    throw std::runtime_error("旁车文件无法写出。");
  }
  // rfind with position 0 tests only the start of the text, so a declaration already there is not
  // doubled.
  if (out.rfind("<?xml", 0) != 0) out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + out;
  return out;
}

std::string mergedSidecarPacket(const std::string& packet,
                                const std::map<std::string, std::optional<std::string>>& values) {
  MediaProbe::initializeLibraries();
  Exiv2::XmpData xmp;
  try {
    if (!packet.empty() && Exiv2::XmpParser::decode(xmp, packet) != 0) {
      throw std::runtime_error("旁车文件无法读取，未改动。");
    }
    for (const auto& [key, value] : values) {
      if (value) {
        xmp[key] = *value;
      } else if (auto it = xmp.findKey(Exiv2::XmpKey(key)); it != xmp.end()) {
        xmp.erase(it);
      }
    }
    return encodeSidecarPacket(xmp);
  } catch (const std::runtime_error&) {
    // Texts thrown above are already the user's words and pass unchanged; other exceptions get the
    // message below.
    throw;
  } catch (const std::exception&) {
    throw std::runtime_error("旁车文件无法读取，未改动。");
  }
}

}  // namespace orvane
