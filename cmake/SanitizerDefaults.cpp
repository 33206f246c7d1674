// The sanitizers' settings, compiled into every program of the sanitizer build so that they
// hold however it is started: by ctest, by hand, or as the service a test launches.

extern "C" {

const char* __asan_default_options() { return "detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"; }

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

// Leaks of system libraries that LeakSanitizer reports at exit and that are not ours to free.
const char* __lsan_default_suppressions() {
  return
      // GLib's and GStreamer's one-time state (type system, plug-in registry); the unwinder
      // stops at g_malloc.
      "leak:libglib-2.0.so\n"
      // Qt Multimedia's PulseAudio context, made once per process and kept.
      "leak:libpulse.so\n"
      // The HEVC encoder that libheif loads to write the HEIC fixtures.
      "leak:libx265.so\n"
      // Font faces that Qt opens for a worker thread that draws text and keeps for the process.
      "leak:libfontconfig.so\n"
      "leak:libfreetype.so\n"
      "leak:QFreetypeFace::getFace\n";
}
}
