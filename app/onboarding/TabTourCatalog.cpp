#include "TabTourCatalog.h"

namespace {
TabTourCatalog::Source& source() {
  static TabTourCatalog::Source s;
  return s;
}
}  // namespace

QList<TabTourCatalog::Step> TabTourCatalog::steps(NativeTab tab) { return source() ? source()(tab) : QList<Step>(); }

void TabTourCatalog::setSource(Source s) { source() = std::move(s); }
