#include "Routes.h"

namespace orvane {

void installRoutes(httplib::Server& server, ServiceContext& context) {
  installProgressRoutes(server, context);
}

}  // namespace orvane
