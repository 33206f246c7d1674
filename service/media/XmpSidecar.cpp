#include "media/XmpSidecar.h"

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
  if (out.rfind("<?xml", 0) != 0) out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + out;
  return out;
}

}  // namespace orvane
