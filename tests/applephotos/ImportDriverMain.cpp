// The import engine as the Photos-gap workspace drives it, in a process of its own so that
// tests can end it anywhere and start it again:
//   applephotos_import_driver LIBRARY ACCESS_FILE DATA_DIR scan
//   applephotos_import_driver LIBRARY ACCESS_FILE DATA_DIR import LABEL CANDIDATES.json [--exit-at before|after:N]
// scan rebuilds the library index file and reconciles the journal; import recovers the
// journal, drops the candidates the index already holds (as the gap list does) and runs.
// --exit-at ends the process before or after the N-th hand-over to the index file.
// Prints one JSON object; exit status 3 when imports are blocked.

#include "applephotos/ApplePhotoImportCoordinator.h"
#include "applephotos/FileApplePhotoImportJournalStore.h"
#include "applephotos/LiveApplePhotoIndexStore.h"
#include "applephotos/LivePhotoKitImportBackend.h"
#include "applephotos/PhotoLibraryIndexer.h"

#include "photolibrary/LocalSystemPhotoLibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <unistd.h>

#include <cstdio>

namespace {

constexpr int kExitedOnPurpose = 86;

class ExitingIndexStore final : public ApplePhotoIndexPersisting {
 public:
  ExitingIndexStore(PhotoLibraryIndexer indexer, bool after, int call) : inner_(std::move(indexer)), after_(after), call_(call) {}
  std::optional<QString> appendImportedBatches(const std::vector<ApplePhotoPendingIndexBatch>& batches) override {
    const bool last = ++calls_ == call_;
    if (last && !after_) ::_exit(kExitedOnPurpose);
    auto result = inner_.appendImportedBatches(batches);
    if (last) ::_exit(kExitedOnPurpose);
    return result;
  }

 private:
  LiveApplePhotoIndexStore inner_;
  bool after_;
  int call_;
  int calls_ = 0;
};

int print(const QJsonObject& object, int status) {
  std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
  std::fputs("\n", stdout);
  return status;
}

QJsonObject describe(const std::optional<ApplePhotoImportJournal>& journal, const std::optional<ApplePhotoImportBlockReason>& block) {
  QJsonObject object;
  object["blocked"] = block.has_value();
  if (block) object["block"] = block->message();
  if (journal) {
    object["status"] = rawValue(journal->status);
    object["headline"] = journal->headline();
    object["succeeded"] = journal->succeededCount();
  }
  return object;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() < 4) {
    std::fputs("usage: applephotos_import_driver LIBRARY ACCESS_FILE DATA_DIR scan|import …\n", stderr);
    return 2;
  }
  photolib::PhotoLibrary::Options options;
  options.path = args[0];
  options.accessFile = args[1];
  const QString data = args[2];
  LocalSystemPhotoLibrary library(options);
  const PhotoLibraryIndexer indexer(library, data + "/" + ApplePhotosManifest::kFileName);
  auto journalStore = std::make_shared<FileApplePhotoImportJournalStore>(data + "/" + FileApplePhotoImportJournalStore::kFileName);

  const QString command = args[3];
  if (command == "scan") {
    auto scanned = indexer.scanManifest({});
    if (auto* error = std::get_if<PhotoLibraryIndexerError>(&scanned)) return print({{"error", error->description()}}, 1);
    if (auto error = indexer.writeManifest(std::get<ApplePhotosManifest>(scanned))) return print({{"error", error->description()}}, 1);
    ApplePhotoImportCoordinator coordinator(std::make_shared<LivePhotoKitImportBackend>(indexer),
                                            std::make_shared<LiveApplePhotoIndexStore>(indexer), journalStore);
    const auto state = coordinator.reconcileAfterAuthoritativeRescan();
    return print(describe(state.journal, state.blockReason), 0);
  }
  if (command != "import" || args.size() < 6) return 2;

  std::shared_ptr<ApplePhotoIndexPersisting> indexStore = std::make_shared<LiveApplePhotoIndexStore>(indexer);
  if (const qsizetype at = args.indexOf("--exit-at"); at >= 0 && at + 1 < args.size()) {
    const QString when = args[at + 1];
    indexStore = std::make_shared<ExitingIndexStore>(indexer, when.startsWith("after"), when.section(':', 1).toInt());
  }
  ApplePhotoImportCoordinator coordinator(std::make_shared<LivePhotoKitImportBackend>(indexer), indexStore, journalStore);
  const auto recovered = coordinator.recoverJournalOnLaunch();
  if (recovered.blockReason) return print(describe(recovered.journal, recovered.blockReason), 3);

  QFile list(args[5]);
  if (!list.open(QIODevice::ReadOnly)) return 2;
  const auto candidates = json::decode<std::vector<ApplePhotoImportCandidate>>(list.readAll(), json::Keys::Fields);
  if (!candidates) return 2;
  // What the library index already holds is not missing.
  QSet<QString> indexed;
  QFile indexFile(indexer.indexFilePath());
  if (indexFile.open(QIODevice::ReadOnly)) {
    if (const auto manifest = ApplePhotosManifest::decode(indexFile.readAll())) indexed = QSet<QString>(manifest->keys.begin(), manifest->keys.end());
  }
  std::vector<ApplePhotoImportCandidate> missing;
  for (const auto& candidate : *candidates) {
    if (!indexed.contains(candidate.photoIndexKey())) missing.push_back(candidate);
  }
  const auto outcome = coordinator.run(missing, args[4], std::nullopt, {});
  QJsonObject object = describe(outcome.journal, outcome.blockedReason);
  object["requested"] = static_cast<qint64>(missing.size());
  object["committed"] = outcome.committedPaths.size();
  return print(object, outcome.blockedReason ? 3 : 0);
}
