// The import engine against its anchors:
//   journaled import of N photos in batches of 40 into the system photo library
//     vs  cp of the same files onto the same disk + sync (target: at least 80 % of its throughput)
//   the library scan into the index file over 100,000 assets (target: under 5 s)
//
//   photos-import-bench [photos] [folder]      (1000 photos of about 2 MB; a folder on the disk to test)

// glib names a member "signals", which Qt's headers define away: vips comes first.
#include <vips/vips8>

#include "applephotos/ApplePhotoImportCoordinator.h"
#include "applephotos/FileApplePhotoImportJournalStore.h"
#include "applephotos/LiveApplePhotoIndexStore.h"
#include "applephotos/LivePhotoKitImportBackend.h"
#include "applephotos/PhotoLibraryIndexer.h"

#include "photolib/LibraryDatabase.h"
#include "photolib/PhotoLibrary.h"
#include "photolibrary/LocalSystemPhotoLibrary.h"

#include "CopyAnchor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

using namespace photolib;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Blurred colour noise as a JPEG of about 2 MB: real entropy for the copy and the probe.
QByteArray basePhoto(int seed) {
  // Each band has its own seed: picture 2 uses 6, 7 and 8, and no two pictures share one.
  const auto noise = [seed](int band) {
    return vips::VImage::gaussnoise(3264, 2176, vips::VImage::option()->set("sigma", 40.0)->set("mean", 128.0)->set("seed", seed * 3 + band));
  };
  // The blur ties neighbouring pixels together, as in a photo, and the cast clips values outside 0
  // to 255. libvips works lazily, so the pixels are computed when the JPEG is saved.
  const vips::VImage image =
      vips::VImage::bandjoin(std::vector<vips::VImage>{noise(0), noise(1), noise(2)}).gaussblur(1.0).cast(VIPS_FORMAT_UCHAR);
  VipsBlob* blob = image.jpegsave_buffer(vips::VImage::option()->set("Q", 88));
  // The blob belongs to this function. The byte array copies its data first, and only then may the
  // blob be released.
  QByteArray bytes(static_cast<const char*>(blob->area.data), static_cast<qsizetype>(blob->area.length));
  vips_area_unref(VIPS_AREA(blob));
  return bytes;
}

// Libraries under one root share access.json, so a grant written there once holds for each of
// them.
PhotoLibrary::Options optionsAt(const QString& root, const QString& name) {
  PhotoLibrary::Options options;
  options.path = root + "/" + name;
  options.accessFile = root + "/access.json";
  return options;
}

// Times a plain copy and a journaled import of the same files in three rounds, each with a new
// library and a new data folder. The count must be above zero because the average divides by it.
void benchImport(const QString& root, int count) {
  const QString sources = root + "/sources";
  QDir().mkpath(sources);
  std::printf("writing %d photos…\n", count);
  std::vector<QByteArray> bases;
  for (int i = 0; i < 8; ++i) bases.push_back(basePhoto(i));
  qint64 bytes = 0;
  std::vector<ApplePhotoImportCandidate> candidates;
  for (int i = 0; i < count; ++i) {
    const QString name = QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
    QFile file(sources + "/" + name);
    file.open(QIODevice::WriteOnly);
    // Same pictures, distinct files: a few bytes after the end make their hashes differ.
    file.write(bases[static_cast<size_t>(i) % bases.size()]);
    file.write(QByteArray::number(i));
    bytes += file.size();
    // The width and height are stated, not read from the file, so they must follow the size used
    // in basePhoto.
    candidates.push_back({file.fileName(), name, file.size(), 3264, 2176});
  }
  // Gets the sources' pending writes out of the way of the first timed copy.
  bench::timedShell(QStringLiteral("sync"));
  std::printf("%d photos, %.1f MB, average %.2f MB\n", count, bytes / 1e6, bytes / 1e6 / count);
  // Written before the first library is made, to the same file that optionsAt names.
  AccessStore(root + "/access.json").setGrant(PhotoLibrary::kApplicationId, {AuthorizationStatus::Authorized, {}});

  // Alternating, so that a drifting machine load favours neither side.
  for (int round = 0; round < 3; ++round) {
    const QString copies = QStringLiteral("%1/cp-%2").arg(root).arg(round);
    QDir().mkpath(copies);
    const double cp = bench::copyAndSync(sources, copies);
    std::printf("round %d  cp + sync                      %7.2f s  %7.1f MB/s\n", round + 1, cp, bytes / 1e6 / cp);
    QDir(copies).removeRecursively();

    // Holds the round's index file and journal. A folder for each round keeps an earlier journal
    // from affecting the next import.
    const QString data = QStringLiteral("%1/data-%2").arg(root).arg(round);
    // Declared ahead of the indexer and the coordinator, which are built on it, so it is destroyed
    // after them.
    LocalSystemPhotoLibrary library(optionsAt(root, QStringLiteral("import-%1.photoslibrary").arg(round)));
    const PhotoLibraryIndexer indexer(library, data + "/" + ApplePhotosManifest::kFileName);
    // Writes the index of the still empty library before the clock starts, so the import begins
    // with an index file in place. std::get throws if the scan returned anything but a manifest.
    indexer.writeManifest(std::get<ApplePhotosManifest>(indexer.scanManifest({})));
    // The backend and the index store share the one indexer; the journal goes to its own file
    // beside the index.
    ApplePhotoImportCoordinator coordinator(std::make_shared<LivePhotoKitImportBackend>(indexer),
                                            std::make_shared<LiveApplePhotoIndexStore>(indexer),
                                            std::make_shared<FileApplePhotoImportJournalStore>(data + "/journal.json"));
    const auto start = Clock::now();
    const auto outcome = coordinator.run(candidates, QStringLiteral("bench"), std::nullopt, {});
    const double took = secondsSince(start);
    // The batch number is worked out here from the batch size of 40, rounded up: 1000 photos give
    // 25 and 1001 give 26. The percentage is cp time over import time, so 8 s against 10 s prints
    // 80 % and higher is better.
    std::printf("round %d  journaled import, %lld batches  %7.2f s  %7.1f MB/s  (%.0f %% of cp)  %s\n", round + 1,
                static_cast<long long>((count + 39) / 40), took, bytes / 1e6 / took, cp / took * 100,
                qPrintable(outcome.journal ? outcome.journal->headline() : QStringLiteral("no journal")));
    QDir(library.options().path).removeRecursively();
    QDir(data).removeRecursively();
  }
  QDir(sources).removeRecursively();
}

// Fills a library's tables by SQL, then scans it three times, printing scan time and index writing
// time separately.
void benchIndex(const QString& root) {
  constexpr int kAssets = 100000;
  const PhotoLibrary::Options options = optionsAt(root, "index.photoslibrary");
  AccessStore(options.accessFile).setGrant(PhotoLibrary::kApplicationId, {AuthorizationStatus::Authorized, {}});
  // The returned library isn't kept, so it is closed again at once. What remains is the folder and
  // the tables that the inserts need.
  PhotoLibrary::open(options, PhotoLibrary::OpenMode::CreateIfMissing);
  {
    // Rows only, no files: the scan reads the database alone. One asset in ten is a live
    // photo with its video, one in twenty a video.
    LibraryDatabase db(options.path + "/database/Photos.sqlite", false);
    // A single transaction spares SQLite a commit for each of the 210,000 rows.
    db.exec("BEGIN");
    SqlQuery asset = db.query(
        "INSERT INTO asset (local_id, media_type, media_subtypes, pixel_width, pixel_height, added_date) VALUES (?, ?, 0, 4032, "
        "3024, 1.7e9)");
    SqlQuery resource = db.query(
        "INSERT INTO resource (asset_seq, ordinal, type, original_filename, pixel_width, pixel_height, uti, byte_size, "
        "sha256, rel_path) VALUES (?, ?, ?, ?, 4032, 3024, 'public.jpeg', 1, '', ?)");
    for (int i = 0; i < kAssets; ++i) {
      // Videos are the multiples of 20, while live photos are the numbers ending in 1, so no asset
      // is both. That makes 5,000 videos and 10,000 live photos.
      const bool video = i % 20 == 0;
      asset.reset();
      asset.bind(1, QStringLiteral("%1-0000-0000-0000-000000000000/L0/001").arg(i, 8, 16, QLatin1Char('0')).toUpper())
          .bind(2, qint64(video ? 2 : 1))
          .exec();
      // Relies on the table being new and filled in order, so that the first asset gets seq 1.
      // Inserting other assets before this loop would tie resources to the wrong ones.
      const qint64 seq = i + 1;
      const int files = i % 10 == 1 ? 2 : 1;
      for (int r = 0; r < files; ++r) {
        resource.reset();
        // Asset 0 gets one row of type 2, asset 1 gets rows of type 1 and 9, and asset 2 gets one
        // row of type 1.
        resource.bind(1, seq).bind(2, qint64(r)).bind(3, qint64(video ? 2 : (r == 0 ? 1 : 9)))
            .bind(4, QStringLiteral("IMG_%1.%2").arg(i).arg(video || r == 1 ? "MOV" : "HEIC"))
            .bind(5, QStringLiteral("originals/%1/%2").arg(i).arg(r))
            .exec();
      }
    }
    db.exec("COMMIT");
  }
  // Opened after the block above has closed its own connection and the rows are committed.
  LocalSystemPhotoLibrary library(options);
  const PhotoLibraryIndexer indexer(library, root + "/index-data/" + ApplePhotosManifest::kFileName);
  // Each run prints its own line, so a slower first scan stays visible instead of vanishing in an
  // average.
  for (int run = 0; run < 3; ++run) {
    const auto start = Clock::now();
    qint64 reports = 0;
    // The callback just counts, which keeps the cost of progress reports in the measured time
    // close to that of the calls themselves.
    auto scanned = indexer.scanManifest([&](qint64) { ++reports; });
    const double walk = secondsSince(start);
    // A reference into scanned, which therefore has to live until the line is printed.
    const auto& manifest = std::get<ApplePhotosManifest>(scanned);
    const auto written = Clock::now();
    indexer.writeManifest(manifest);
    std::printf("scan of %lld assets (%lld keys, %lld reports) %6.2f s, index file written in %.3f s\n",
                static_cast<long long>(manifest.assetCount), static_cast<long long>(manifest.keys.size()),
                static_cast<long long>(reports), walk, secondsSince(written));
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // libvips has to be started before basePhoto uses it; a result other than zero means it failed.
  if (VIPS_INIT(argv[0])) return 1;
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  // The folder and its contents are deleted when this object goes at the end of main.
  QTemporaryDir temporary(argc > 2 ? QString::fromLocal8Bit(argv[2]) + "/photos-import-bench-XXXXXX"
                                   : QDir::tempPath() + "/photos-import-bench-XXXXXX");
  if (!temporary.isValid()) return 1;
  std::printf("working in %s\n", qPrintable(temporary.path()));
  benchIndex(temporary.path());
  // A count of 0, or text that atoi reads as 0, runs the index benchmark alone.
  if (count > 0) benchImport(temporary.path(), count);
  return 0;
}
