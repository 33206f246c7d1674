#include "MallocPolicy.h"

#include <malloc.h>

void MallocPolicy::apply() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, int(kDirectThreshold));
  mallopt(M_ARENA_MAX, kArenas);
#endif
}
