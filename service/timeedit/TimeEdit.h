#pragma once

#include "content/ContentHashes.h"
#include "http/RequestBody.h"
#include "index/ServiceContext.h"
#include "media/CaptureTimes.h"
#include "trash/TrashBatch.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Editing the capture times of library files: a preview, a job that writes them and a safe
// undo. Only files the index knows, inside the library, are touched; each is written to a
// hidden twin, on disk before it is renamed over the original, so a stop or a crash leaves
// every file old or new. Before any file changes the job records each file's old tag values,
// file time and index time; after each write it records the file's stamp, so an undo puts
// back only files nobody changed since ("modified", "missing" otherwise).
//
// Files without a readable time (allow_no_exif): in the offset mode their file time, as wall
// time, is shifted; in the set mode they get the target like every other file.

// One edit as asked.
struct TimeEditRequest {
  std::vector<std::string> paths;
  bool setMode = false;
  std::int64_t shift = 0;   // seconds, offset mode
  std::int64_t target = 0;  // wall seconds, set mode
  bool allowNoExif = true;
  bool updateFileTime = false;

  // Throws http::Refusal for a bad body (a target before 1970 or after 2100 among them).
  static TimeEditRequest fromBody(const http::Body& body);
  std::string modeWord() const { return setMode ? "set" : "offset"; }
};

// What the edit does to one file.
struct TimeEditPlan {
  std::string path;  // as asked and indexed
  std::string real;  // the file to read and write, its folder resolved
  CaptureTimes::WriteMode mode = CaptureTimes::WriteMode::Unsupported;
  std::optional<std::int64_t> before;  // the time it holds now
  std::int64_t after = 0;
  std::string skipReason;  // non-empty: left alone
  CaptureTimes::TagValues oldTags;
  CaptureTimes::TagValues newTags;
  std::string sidecar;
  bool sidecarExisted = false;
  std::string oldSidecar;
  std::optional<std::string> offset;  // the camera's OffsetTimeOriginal
  std::int64_t oldMtimeNs = 0;
  std::optional<FileStamp> stamp;  // the file as it was read
  std::optional<FileStamp> sidecarStamp;  // its sidecar as it was read; none when there was none

  bool skipped() const { return !skipReason.empty(); }
};

class TimeEdit {
 public:
  // A plan per path; paths outside the library or the index are refused with their reason.
  static std::vector<TimeEditPlan> admitted(ServiceContext& context, const TimeEditRequest& request);
  // Reads the file's times and fills in the rest of its plan, or why it is skipped.
  static void read(TimeEditPlan& plan, const TimeEditRequest& request);
  // {"total","valid","skipped","will_skip","samples","skipped_items"}; changes nothing.
  static nlohmann::json preview(ServiceContext& context, const TimeEditRequest& request);
  // The job's work: reads, records the operation (its id is the job's), writes.
  static void run(ServiceContext& context, Job& job, const TimeEditRequest& request, std::vector<TimeEditPlan> plans);
  // A reading of the job, from the running job or its record; null when neither exists.
  static nlohmann::json reading(ServiceContext& context, const std::string& jobId);
  // The safe undo of a recorded edit (also the operation history's). Each file is on record
  // as it goes back, with the index's change for it (see UndoSteps).
  static RestoreOutcome undo(ServiceContext& context, Operation& op);
  // Settles the edits and the undos a stopped service left running: each file is judged by
  // what it holds, and the index follows.
  static void recover(ServiceContext& context);
};

}  // namespace orvane
