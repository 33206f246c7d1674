/*
 * Imports one batch and sorts the outcome into imported paths, failures and resource keys.
 * Candidates that pass a pre-check go into one transaction; if it fails for whatever reason, each
 * gets a transaction of its own. The identifiers of created assets are gathered on the way and
 * exchanged for keys in one last call.
 */
#include "LivePhotoKitImportBackend.h"

#include "applephotos/ApplePhotoImportErrorClassifier.h"
#include "applephotos/MediaPhotoKitSupport.h"

using Category = ApplePhotoImportFailureCategory;
using Kind = MediaImportTransactionError::Kind;

namespace {

// The pre-check names its reason; reading problems and missing files are told apart by it.
Category preCheckCategory(const QString& message) {
  // These texts must change together with those of preflightCheckMediaCandidate. The first lacks
  // both fragments and needs the exact comparison; the unreadable pair video is caught by the last
  // fragment.
  if (message == QStringLiteral("无权读取原文件") || message.contains(QStringLiteral("权限")) ||
      message.contains(QStringLiteral("不可读"))) {
    return Category::FileUnreadable;
  }
  return Category::FileMissing;
}

}  // namespace

LivePhotoKitImportBackend::LivePhotoKitImportBackend(PhotoLibraryIndexer indexer, Now now)
    : indexer_(std::move(indexer)), now_(now ? std::move(now) : Now(json::nowInWholeSeconds)) {}

ApplePhotoBatchExecutionResult LivePhotoKitImportBackend::importBatch(const std::vector<ApplePhotoImportCandidate>& items,
                                                                      const CancelProbe& isCancelled) {
  const auto cancelled = [&] { return isCancelled && isCancelled(); };
  ApplePhotoBatchExecutionResult result;
  // Pre-check failures share this one time; failures of the one-by-one round take their own.
  const QDateTime checkedAt = now_();
  std::vector<ApplePhotoImportCandidate> eligible;
  for (const ApplePhotoImportCandidate& item : items) {
    if (cancelled()) break;
    if (const auto reason = MediaPhotoKitSupport::preflightCheckMediaCandidate(item)) {
      result.failures.push_back({item.filePath, item.fileName, preCheckCategory(*reason), *reason, std::nullopt, checkedAt});
    } else {
      eligible.push_back(item);
    }
  }
  // Nothing has been written yet, so a cancelled batch can return here with just the failures
  // found so far.
  if (eligible.empty() || cancelled()) return result;

  SystemPhotoLibrary& library = indexer_.library();
  QStringList identifiers;
  auto whole = MediaPhotoKitSupport::importMediaCandidatesTransaction(library, eligible);
  if (const auto* ids = std::get_if<QStringList>(&whole)) {
    identifiers = *ids;
    for (const auto& item : eligible) result.importedPaths << item.filePath;
  } else {
    // The block's own error says nothing about which file spoiled it; each file tells.
    for (const ApplePhotoImportCandidate& item : eligible) {
      // Leaves the loop instead of returning, because files already imported still need their keys
      // looked up below.
      if (cancelled()) break;
      auto single = MediaPhotoKitSupport::importMediaCandidatesTransaction(library, {item});
      if (const auto* ids = std::get_if<QStringList>(&single)) {
        identifiers << *ids;
        result.importedPaths << item.filePath;
        continue;
      }
      ApplePhotoImportFailure failure{item.filePath, item.fileName, Category::PhotoKitError, {}, {}, now_()};
      // The transaction checks the files again, so a refusal here means that something changed
      // after the pre-check, such as a drive being unplugged.
      if (const auto* refused = std::get_if<MediaImportTransactionError>(&single)) {
        // A file that exists but cannot be read is no missing file.
        const bool unreadable = refused->kind() == Kind::PrimaryFileUnreadable || refused->kind() == Kind::LivePhotoPairUnreadable;
        failure.category = unreadable ? Category::FileUnreadable : Category::FileMissing;
        failure.message = refused->description();
        failure.rawError = refused->description();
      } else {
        // With identifiers and refusal ruled out, the library's error is the one alternative left.
        const auto& error = std::get<photolib::PlatformError>(single);
        std::tie(failure.category, failure.message) = ApplePhotoImportErrorClassifier::classify(error, item.filePath);
        failure.rawError = error.description;
      }
      result.failures.push_back(std::move(failure));
    }
  }
  result.resourceKeys = indexer_.resourceKeysForLocalIdentifiers(identifiers);
  return result;
}
