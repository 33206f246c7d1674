// The service allocates through jemalloc. glibc's malloc left two choices: as many arenas as
// it allows (eight a core), where hundreds of request threads kept what they freed and memory
// grew towards 1 GB under 200 clients, or two arenas, where a scan's eight readers queued for
// them and read at a fifth of the speed. jemalloc gives each thread a small cache (blocks up
// to 4 KB) over four arenas and hands freed pages back to the system within half a second,
// from a thread of its own.
// Read by jemalloc when the process starts.
extern "C" const char* malloc_conf;
const char* malloc_conf = "narenas:4,tcache_max:4096,background_thread:true,dirty_decay_ms:500,muzzy_decay_ms:0";
