#pragma once

#include "photolib/AccessStore.h"
#include "photolib/Asset.h"
#include "photolib/AssetResource.h"
#include "photolib/AuthorizationStatus.h"
#include "photolib/ChangeSet.h"
#include "photolib/FetchOptions.h"
#include "photolib/ImageRequest.h"
#include "photolib/PlatformError.h"

#include <QSize>
#include <QStringList>

#include <chrono>
#include <memory>
#include <stop_token>
#include <vector>

namespace photolib {

struct LibraryState;

// What verify() found; clean when every list is empty.
struct VerifyReport {
  int assets = 0;
  int files = 0;
  QStringList missingFiles;     // resources whose file is gone or has another size
  QStringList damagedFiles;     // resources whose bytes no longer match their hash
  QStringList orphanFiles;      // files under originals/ that no resource names
  QStringList leftovers;        // staging folders of change blocks that never finished
  QStringList databaseProblems; // what SQLite's own checks report
  bool isClean() const;
};

struct LibraryInfo {
  QString path;
  QString uuid;
  int schemaVersion = 0;
  int assets = 0;
  int recentlyDeleted = 0;
  int resources = 0;
  qint64 bytes = 0;
};

// The system photo library: a folder of its own (database/, originals/, staging/,
// derivatives/) that outlives every application using it. Change blocks are all or nothing
// and durable once they return; several processes may read and write at once.
//
// Every call is thread-safe and blocking: keep them off the GUI thread. Reads see only what
// the opening application may see (see AccessStore); writes need authorized or limited access.
class PhotoLibrary {
 public:
  static inline const QString kApplicationId = QStringLiteral("org.orvane.native");

  struct Options {
    QString path;
    QString accessFile;
    QString application = kApplicationId;
    // The library's own tool: full access whatever the access file says.
    bool owner = false;
    // Free space a change block leaves (at most a fiftieth of the volume).
    qint64 spaceReserve = 100LL * 1024 * 1024;
    std::chrono::milliseconds lockTimeout = std::chrono::seconds(10);
  };
  // The library and access file of LibraryLocation, for the program.
  static Options defaultOptions();

  enum class OpenMode { ExistingOnly, CreateIfMissing };
  // Opening repairs what an interrupted change block left behind.
  static Result<std::unique_ptr<PhotoLibrary>> open(const Options& options, OpenMode mode);
  ~PhotoLibrary();

  const QString& path() const;
  const Options& options() const;

  AuthorizationStatus authorizationStatus() const;
  AccessGrant accessGrant() const;
  bool setAccessGrant(const AccessGrant& grant, QString* error = nullptr);

  std::vector<Asset> fetchAssets(const FetchOptions& options = {}) const;
  // In the order asked, each once; unknown or hidden identifiers give nothing.
  std::vector<Asset> fetchAssets(const QStringList& localIdentifiers) const;
  std::vector<AssetResource> resources(const QString& localIdentifier) const;
  // The resources of many assets at once, in the order asked; an unknown or hidden asset has
  // none. A long list is read in one pass over the library.
  std::vector<std::vector<AssetResource>> resources(const QStringList& localIdentifiers) const;

  // One change block, all or nothing. The identifiers of the created assets, in order.
  Result<QStringList> performChangesAndWait(const ChangeSet& changes);
  // Brings assets back from Recently Deleted (the library's own tool only).
  Result<int> recoverDeleted(const QStringList& localIdentifiers);

  // The picture fitted to targetSize (a size without area: as large as the library keeps).
  // One delivery; cancelled when stop is requested before it is ready.
  ImageResult requestImage(const QString& localIdentifier, QSize targetSize, const ImageRequestOptions& options = {},
                           std::stop_token stop = {}) const;
  Result<ImageData> requestImageData(const QString& localIdentifier) const;
  // Where the file of a resource is kept (the library's own tool only); empty otherwise.
  QString resourceFilePath(const QString& localIdentifier, int ordinal) const;

  LibraryInfo info() const;
  VerifyReport verify(bool checkHashes = true) const;

 private:
  explicit PhotoLibrary(std::unique_ptr<LibraryState> state);
  std::unique_ptr<LibraryState> state_;
};

}  // namespace photolib
