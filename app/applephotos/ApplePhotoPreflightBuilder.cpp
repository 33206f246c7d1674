/*
 * Reduces a requested selection to a list without repeats, plus counts, sizes and file problems. A
 * first pass drops repeated paths and, when asked, RAW files; a second pass sizes and probes what
 * survived, through the given inspector or a local system one.
 */
#include "ApplePhotoPreflightBuilder.h"

#include "applephotos/SystemApplePhotoPreflightInspector.h"

#include "gallery/MediaSupportHelper.h"

#include <QSet>

ApplePhotoImportPreflight ApplePhotoPreflightBuilder::build(const QString& label,
                                                            const std::vector<ApplePhotoImportCandidate>& requested,
                                                            bool skipsRAW, const ApplePhotoPreflightInspecting* inspector) {
  const SystemApplePhotoPreflightInspector system;
  const ApplePhotoPreflightInspecting& files = inspector ? *inspector : system;
  ApplePhotoImportPreflight preflight;
  preflight.label = label;

  QSet<QString> seen;
  for (const ApplePhotoImportCandidate& candidate : requested) {
    // Repeats leave before anything is counted: one JPEG listed twice and one RAW, with skipsRAW
    // set, give totalRequestedBeforeFilter 2, skippedRawCount 1 and one candidate.
    if (seen.contains(candidate.filePath)) continue;
    seen.insert(candidate.filePath);
    ++preflight.totalRequestedBeforeFilter;
    if (skipsRAW && candidate.isRAW) {
      ++preflight.skippedRawCount;
      continue;
    }
    preflight.candidates.push_back(candidate);
  }

  for (const ApplePhotoImportCandidate& candidate : preflight.candidates) {
    // A size that is absent, zero or negative counts as unknown and adds nothing to the estimate.
    if (candidate.fileSize && *candidate.fileSize >= 1) {
      preflight.estimatedBytes += *candidate.fileSize;
    } else {
      ++preflight.unknownSizeCount;
    }
    const bool hasPair = candidate.isPairedLivePhoto();
    // A pair of unknown size adds 0 and leaves unknownSizeCount alone.
    if (hasPair) preflight.estimatedBytes += MediaSupportHelper::pairedFileSizeBytes(candidate.livePhotoPairPath).value_or(0);

    // Each candidate counts once: the still first, then its pair.
    if (!files.fileExists(candidate.filePath)) {
      ++preflight.missingFileCount;
    } else if (!files.isReadableFile(candidate.filePath)) {
      ++preflight.unreadableFileCount;
    } else if (hasPair) {
      const QString pair = *candidate.livePhotoPairPath;
      if (!files.fileExists(pair)) {
        ++preflight.missingFileCount;
      } else if (!files.isReadableFile(pair)) {
        ++preflight.unreadableFileCount;
      }
    }
  }
  // Problem files stay eligible: three candidates with one file missing give eligibleCount 3 and
  // missingFileCount 1.
  preflight.eligibleCount = static_cast<qint64>(preflight.candidates.size());
  preflight.rootVolumeAvailableBytes = files.rootVolumeAvailableBytes();
  return preflight;
}
