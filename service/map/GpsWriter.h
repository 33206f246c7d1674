#pragma once

#include "index/ServiceContext.h"
#include "journal/Operations.h"
#include "journal/UndoSteps.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// A position the user chose for photos, as asked of the service.
struct GpsWriteRequest {
  std::vector<std::string> paths;
  double latitude = 0;
  double longitude = 0;
  bool writeFiles = false;     // also into the files (EXIF in place, or an XMP sidecar)
  bool updateFileTime = false;  // capture times below are written too
  std::map<std::string, std::int64_t> captureTimes;  // path -> wall seconds

  // Throws http::Refusal for a bad body: no paths, a position off the globe or at 0°, 0°,
  // or a capture time that is not "yyyy-MM-dd HH:mm:ss" between 1970 and 2100.
  static GpsWriteRequest fromRequest(const httplib::Request& req);
};

// Writing positions: into the index, and on request into the files. JPEG, TIFF and PNG get
// EXIF GPS rewritten in place; every other file (RAW files, DNG among them, HEIF, WebP…) gets
// the position merged into its XMP sidecar by the capture-time edit's rules (an existing
// sidecar keeps everything else).
// Each file is written to a hidden twin that reaches the disk before it is renamed over the
// file, so a cut-off leaves every file old or new. Before any file changes the operation is on
// record in the history with what undoing it needs: an embedded file's original bytes in a
// backup of their own (never overwritten), a sidecar's old text, the index's old position.
class GpsWriter {
 public:
  // Where the originals of rewritten photos are kept (see Backups).
  static constexpr const char* kBackupKind = "gps";

  // One write, whole: {"updated", "exif_updated", "time_updated", "xmp_written" (of them
  // "xmp_written_raw" and "xmp_written_heic"),
  // "skipped_offline", "failed", "skipped_items": [{"path","reason","placed"}], "op_id",
  // "db_revision"}, and "detail" (why) when no photo took the position at all.
  // A file that is read-only, cannot be parsed or has a format without a writable place keeps
  // its bytes and counts as failed (its index position is still recorded: "placed"); a file
  // changed on disk since the index listed it, or one outside the user's places, is left alone
  // entirely. Backups of originals that kept their bytes are let go, and all are kept within
  // their bound (see Backups).
  static nlohmann::json write(ServiceContext& context, const GpsWriteRequest& request);
  // Settles the writes a stopped service left running: each file is judged by what lies at
  // its path (the original file, or the one renamed over it).
  static void recover(ServiceContext& context);

  // What putting back the file (or sidecar) entry seq of `op` changed takes, byte for byte (see
  // UndoSteps::putBack): the original kept for it, a sidecar's old text, or no sidecar.
  static UndoSteps::PutBack putBackOf(const std::string& dataDir, const Operation& op, std::size_t seq);
  // Why a put-back was refused, as the history tells it.
  static constexpr const char* kGone = "文件已不在原处，未还原。";
  static constexpr const char* kChanged = "文件在写入位置后又被改动或替换过，为保护改动未还原。";

  // Whether a file's position is rewritten inside it (jpg, jpeg, tif, tiff, png, in any case)
  // rather than in its XMP sidecar. HEIC and HEIF go to the sidecar: exiv2 0.27 cannot
  // rewrite them.
  static bool rewritesInPlace(const std::string& path);

  // "31/1 13/1 494400/10000": degrees, minutes and seconds of one coordinate's absolute value.
  static std::string exifDegrees(double value);
  // "31,13.824000N": whole degrees, decimal minutes and the hemisphere (XMP's GPS form).
  static std::string xmpDegrees(double value, char positive, char negative);
};

}  // namespace orvane
