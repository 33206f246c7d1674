// The service allocates through jemalloc. glibc's malloc left two choices: as many arenas as
// it allows (eight a core), where hundreds of request threads kept what they freed and memory
// grew towards 1 GB under 200 clients, or two arenas, where a scan's eight readers queued for
// them and read at a fifth of the speed. jemalloc gives each thread a small cache (blocks up
// to 4 KB) over four arenas and hands freed pages back to the system within five seconds,
// from a thread of its own. Every return is a madvise that flushes the address space on each
// core running a thread of ours: returned within half a second, pages a decoder would take
// again a moment later went back and forth, a ninth of a scene run's time.

#include <cerrno>
#include <cstddef>
#include <cstring>

// Read by jemalloc when the process starts.
extern "C" const char* malloc_conf;
const char* malloc_conf = "narenas:4,tcache_max:4096,background_thread:true,dirty_decay_ms:5000,muzzy_decay_ms:0";

// jemalloc's own entry, which takes flags.
extern "C" void* mallocx(std::size_t size, int flags) noexcept;

namespace {

constexpr int kZeroed = 0x40;  // MALLOCX_ZERO
// jemalloc's largest block carved from a slab (with 4 KB pages): it clears those by hand. A
// request just above it (up to 16 KB) already takes a block of pages of its own.
constexpr std::size_t kLargestSlabBlock = std::size_t{14} << 10;
// Above this a block is likely to be used only in part: pages that are never touched stay
// unbacked when jemalloc clears it its own way.
constexpr std::size_t kClearedByHandLimit = std::size_t{64} << 20;

}  // namespace

// A cleared block of a large size. jemalloc clears a recycled one by giving its pages back to
// the system (madvise) and letting the first touch fault in zero pages; every such call flushes
// the address space on each core that runs a thread of ours. libvips clears every region buffer
// it takes, so a thumbnail spent three quarters of its time there. Cleared here with memset
// instead: the pages stay mapped and warm.
extern "C" void* calloc(std::size_t count, std::size_t size) noexcept {
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes)) {
    errno = ENOMEM;
    return nullptr;
  }
  if (bytes <= kLargestSlabBlock || bytes > kClearedByHandLimit) return mallocx(bytes > 0 ? bytes : 1, kZeroed);
  void* block = mallocx(bytes, 0);
  if (block != nullptr) std::memset(block, 0, bytes);
  return block;
}
