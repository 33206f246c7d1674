#include "TileProvider.h"

namespace mapcanvas {

TileProvider::~TileProvider() = default;

void TileProvider::cancel(const TileKey&) {}

}  // namespace mapcanvas
