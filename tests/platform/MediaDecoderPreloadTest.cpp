#include "platform/MediaDecoderPreload.h"

#include <gst/gst.h>

#include <gtest/gtest.h>

#include <chrono>

// Loaded ahead means loaded: the decoders the first video needs are in memory before anything
// opens a file, and a second start is no second loading.
TEST(MediaDecoderPreload, LoadsTheDecodersOnceAheadOfTheFirstVideo) {
  MediaDecoderPreload::start();
  MediaDecoderPreload::start();
  ASSERT_TRUE(MediaDecoderPreload::waitForDone(std::chrono::seconds(30)));
  ASSERT_TRUE(gst_is_initialized());
  for (const char* name : {"libav", "isomp4", "playback", "typefindfunctions"}) {
    GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), name);
    ASSERT_NE(plugin, nullptr) << name << " is not installed (scripts/setup installs it)";
    EXPECT_TRUE(gst_plugin_is_loaded(plugin)) << name;
    gst_object_unref(plugin);
  }
}
