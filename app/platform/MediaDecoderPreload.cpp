#include "MediaDecoderPreload.h"

#include <gst/gst.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// What a file opened through Qt's player goes through: finding its type, the containers, the
// parsers and decoders, conversion, the audio path. One that is not installed is passed over.
constexpr const char* kPlugins[] = {"coreelements", "typefindfunctions", "playback", "isomp4", "matroska",
                                    "videoparsersbad", "audioparsers", "libav", "videoconvertscale", "videoconvert",
                                    "videoscale", "audioconvert", "audioresample", "volume", "autodetect",
                                    "pulseaudio", "app", nullptr};

struct State {
  std::mutex mutex;
  std::condition_variable done;
  bool started = false;
  bool finished = false;
  std::thread thread;
  // A program that ends at once still lets the loading finish, rather than unloading under it.
  ~State() {
    if (thread.joinable()) thread.join();
  }
};

State& state() {
  static State s;
  return s;
}

void load() {
  if (gst_init_check(nullptr, nullptr, nullptr)) {
    for (const char* const* name = kPlugins; *name; ++name) {
      if (GstPlugin* plugin = gst_plugin_load_by_name(*name)) gst_object_unref(plugin);
    }
  }
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.finished = true;
  s.done.notify_all();
}

}  // namespace

void MediaDecoderPreload::start() {
  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    if (s.started) return;
    s.started = true;
  }
  s.thread = std::thread(load);
}

bool MediaDecoderPreload::waitForDone(std::chrono::milliseconds timeout) {
  State& s = state();
  std::unique_lock lock(s.mutex);
  return s.done.wait_for(lock, timeout, [&] { return s.finished; });
}
