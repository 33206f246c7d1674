#include "index/ScanPipeline.h"

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace {

using orvane::ScanPipeline;
using Readiness = ScanPipeline::Readiness;
using namespace std::chrono_literals;

// The writer goes on as soon as the files it is about to write are read, whatever order the
// reading threads finish them in, and not before; with patience, it hears when they are late.
TEST(ScanPipelineTest, TheWriterWaitsOnlyForTheFilesItIsAboutToWrite) {
  constexpr size_t kFiles = 3 * ScanPipeline::kChunk + 7;
  ScanPipeline pipeline(kFiles);
  EXPECT_EQ(pipeline.waitRead(0), Readiness::read);
  auto firstRun = std::async(std::launch::async, [&] { return pipeline.waitRead(ScanPipeline::kChunk); });
  // Read backwards: the first run is complete only with its very first file.
  for (size_t i = ScanPipeline::kChunk; i-- > 1;) pipeline.read(i);
  EXPECT_EQ(firstRun.wait_for(50ms), std::future_status::timeout);
  EXPECT_EQ(pipeline.waitRead(ScanPipeline::kChunk, 20ms), Readiness::late);
  pipeline.read(0);
  EXPECT_EQ(firstRun.get(), Readiness::read);
  // The last, short run.
  for (size_t i = ScanPipeline::kChunk; i < kFiles; ++i) pipeline.read(i);
  EXPECT_EQ(pipeline.waitRead(kFiles), Readiness::read);
}

// Neither side waits for ever on the other when it ends early (a stop, an error).
TEST(ScanPipelineTest, EachSideStopsWaitingWhenTheOtherEnds) {
  ScanPipeline pipeline(2 * ScanPipeline::kChunk);
  auto writer = std::async(std::launch::async, [&] { return pipeline.waitRead(2 * ScanPipeline::kChunk); });
  for (size_t i = 0; i < ScanPipeline::kChunk; ++i) pipeline.read(i);
  EXPECT_EQ(writer.wait_for(50ms), std::future_status::timeout);
  pipeline.readingEnded();
  EXPECT_EQ(writer.get(), Readiness::ended);
  EXPECT_EQ(pipeline.waitRead(ScanPipeline::kChunk, 0ms), Readiness::read);  // what was read is read

  auto reader = std::async(std::launch::async, [&] { return pipeline.waitWritten(100); });
  pipeline.written(50);
  EXPECT_EQ(reader.wait_for(50ms), std::future_status::timeout);
  pipeline.written(100);
  EXPECT_TRUE(reader.get());
  EXPECT_FALSE(pipeline.writingHasEnded());
  auto stranded = std::async(std::launch::async, [&] { return pipeline.waitWritten(200); });
  pipeline.writingEnded();
  EXPECT_FALSE(stranded.get());
  EXPECT_TRUE(pipeline.writingHasEnded());
}

}  // namespace
