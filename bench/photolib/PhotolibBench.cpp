// The system photo library against its anchors:
//   import of N photos in one change block  vs  cp of the same files onto the same disk + fsync
//   fetch of 100,000 assets sorted by date
//   requestImage at 480 px, answered from the kept renderings
//
//   photolib-bench [photos] [folder]      (1000 photos of 12 megapixels; a folder on the disk to test)

#include "photolib/LibraryDatabase.h"
#include "photolib/PhotoLibrary.h"

#include <QBuffer>
#include "CopyAnchor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using namespace photolib;
using Clock = std::chrono::steady_clock;

namespace {

// The steady clock keeps a change of the system time out of a measurement; callers multiply by
// 1000 where they need milliseconds.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A photo-like picture: gradients, shapes and noise, so JPEG has real work to keep.
QByteArray makePhoto(int seed, int width, int height) {
  // The noise pass below casts each scan line to QRgb, so the format has to stay one with 32 bits
  // per pixel.
  QImage image(width, height, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, 0, height);
  // The modulo keeps the hue in the 0 to 359 that fromHsv accepts. Seed 7 gives 329 at the top and
  // (637 + 120) % 360 = 37 at the bottom.
  sky.setColorAt(0, QColor::fromHsv((seed * 47) % 360, 120, 230));
  sky.setColorAt(1, QColor::fromHsv((seed * 91 + 120) % 360, 160, 90));
  painter.fillRect(image.rect(), sky);
  // Seeded by the caller's number, so a picture can be made again. The ellipses and the noise draw
  // from this one generator, so a change to the ellipse loop also changes the noise.
  QRandomGenerator random(seed);
  for (int i = 0; i < 400; ++i) {
    painter.setBrush(QColor::fromHsv(random.bounded(360), random.bounded(255), random.bounded(255), 120));
    painter.setPen(Qt::NoPen);
    // The added 4 keeps an ellipse from having no radius. For 4000 x 3000 the radii run from 4 to
    // 503 across and from 4 to 378 down.
    painter.drawEllipse(QPointF(random.bounded(width), random.bounded(height)), random.bounded(width / 8) + 4,
                        random.bounded(height / 8) + 4);
  }
  // The painter lets go of the image before its pixels are edited directly.
  painter.end();
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      // The low four bits give 0 to 15, so n runs from -8 to 7. One value serves the three
      // channels and shifts brightness rather than colour.
      const int n = static_cast<int>(random.generate() & 15) - 8;
      const QRgb p = line[x];
      // Clamping keeps a channel inside its byte: 250 + 7 becomes 255 instead of spilling into the
      // neighbouring channel.
      line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255), std::clamp(qBlue(p) + n, 0, 255));
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 88);
  return bytes;
}

// Needs at least one sample. The vector comes by value, so sorting leaves the caller's order
// alone. With 2000 samples p50 is index 1000 and p99 index 1980; with 30 samples p99 is index 29,
// the same as the maximum.
void report(const char* what, std::vector<double> millis) {
  std::sort(millis.begin(), millis.end());
  std::printf("%-44s p50 %8.3f ms  p99 %8.3f ms  max %8.3f ms\n", what, millis[millis.size() / 2],
              millis[millis.size() * 99 / 100], millis.back());
}

// Ends the process when the library can't be opened, so callers use the pointer without a check.
std::unique_ptr<PhotoLibrary> openLibrary(const QString& path, bool owner, const QString& accessFile) {
  PhotoLibrary::Options options;
  options.path = path;
  options.accessFile = accessFile;
  options.owner = owner;
  auto opened = PhotoLibrary::open(options, PhotoLibrary::OpenMode::CreateIfMissing);
  if (!opened.ok()) {
    std::printf("cannot open %s: %s\n", qPrintable(path), qPrintable(opened.error().description));
    std::exit(1);
  }
  // Ownership passes to the caller, who resets the pointer before deleting the library's folder.
  return std::move(opened.value());
}

// Writes the source files, then in each of two rounds times a plain copy and an import of the same
// files. The count must be above zero, since averages divide by it and the random picks take a
// remainder by the number of ids; main checks this.
void benchImport(const QString& root, int count) {
  const QString sources = root + "/sources";
  QDir().mkpath(sources);
  std::printf("writing %d photos…\n", count);
  std::vector<QByteArray> bases;
  // Encoding 12 megapixels is slow, so eight pictures are made once and shared: files 0, 8 and 16
  // carry the same one.
  for (int i = 0; i < 8; ++i) bases.push_back(makePhoto(i, 4000, 3000));
  qint64 bytes = 0;
  QStringList files;
  for (int i = 0; i < count; ++i) {
    // Padded to four digits, so 7 becomes IMG_0007.JPG. From 10000 on the name grows by a digit
    // and stays unique.
    const QString path = QStringLiteral("%1/IMG_%2.JPG").arg(sources).arg(i, 4, 10, QLatin1Char('0'));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // Same pictures, distinct files: a few bytes after the end of each make their hashes differ.
    file.write(bases[i % bases.size()]);
    file.write(QByteArray::number(i));
    // Taken after both writes, so the total includes the appended digits and matches what cp and
    // the import read.
    bytes += file.size();
    files << path;
  }
  // Pending writes of the sources would otherwise compete with the first timed copy.
  bench::timedShell(QStringLiteral("sync"));
  std::printf("%d photos, %.1f MB, average %.2f MB\n", count, bytes / 1e6, bytes / 1e6 / count);

  ChangeSet changes;
  // One creation with a single photo resource for each file, gathered in one set. Both rounds use
  // the same set, each against a new library.
  for (const QString& file : files) changes.creations.push_back({{{ResourceType::Photo, file, {}}}});
  // Alternating, so that a drifting machine load favours neither side.
  for (int round = 0; round < 2; ++round) {
    const QString copies = QStringLiteral("%1/cp-%2").arg(root).arg(round);
    QDir().mkpath(copies);
    const double cp = bench::copyAndSync(sources, copies);
    std::printf("round %d  cp + fsync                   %7.2f s  %7.1f MB/s\n", round + 1, cp, bytes / 1e6 / cp);
    QDir(copies).removeRecursively();

    const QString path = QStringLiteral("%1/import-%2.photoslibrary").arg(root).arg(round);
    // Opening and creating the library stays outside the clock. The round number in the path gives
    // each round an empty library.
    auto library = openLibrary(path, true, root + "/access.json");
    const auto start = Clock::now();
    const auto made = library->performChangesAndWait(changes);
    const double took = secondsSince(start);
    if (!made.ok()) std::printf("import failed: %s\n", qPrintable(made.error().description));
    // Above 1 means slower than copying: 12 s against a cp of 10 s prints 1.20×.
    std::printf("round %d  one change block              %7.2f s  %7.1f MB/s  (%.2f× cp)\n", round + 1, took,
                bytes / 1e6 / took, took / cp);
    // The request timing needs one filled library, so the second round leaves it out.
    if (round == 0) {
      // Renderings at 480 px, then requests answered from them.
      std::vector<QString> ids(made.value().begin(), made.value().end());
      for (const QString& id : ids) library->requestImage(id, QSize(480, 480));
      // The fixed seed repeats the same picks on every run over the same number of photos, in an
      // order unrelated to the import.
      std::mt19937 random(7);
      std::vector<double> millis;
      for (int i = 0; i < 2000; ++i) {
        const QString& id = ids[random() % ids.size()];
        const auto t = Clock::now();
        const ImageResult result = library->requestImage(id, QSize(480, 480));
        // The time is taken before the null check, so printing a message doesn't count.
        millis.push_back(secondsSince(t) * 1000);
        if (result.image.isNull()) std::printf("no image\n");
      }
      report("requestImage 480 px, kept rendering", millis);
    }
    // Closes the library before its files are deleted.
    library.reset();
    QDir(path).removeRecursively();
  }
  QDir(sources).removeRecursively();
}

// Fills the asset table directly with SQL instead of importing files, then times the bare SQLite
// query and fetchAssets on the same rows, so the difference shows what the library adds.
void benchFetch(const QString& root) {
  constexpr int kAssets = 100000;
  const QString path = root + "/fetch.photoslibrary";
  const QString access = root + "/access.json";
  // Opened and closed once so that the folder and the asset table exist before the direct inserts
  // below.
  openLibrary(path, true, access).reset();
  {
    LibraryDatabase db(path + "/database/Photos.sqlite", false);
    // One transaction for the 100,000 rows; without it SQLite would commit each insert separately.
    db.exec("BEGIN");
    // Prepared once and run for each row, which is why the loop starts with a reset before binding
    // again.
    SqlQuery insert = db.query(
        "INSERT INTO asset (local_id, media_type, media_subtypes, pixel_width, pixel_height, creation_date, latitude, "
        "longitude, is_favorite, added_date, creator_client) VALUES (?, ?, 0, 4032, 3024, ?, ?, ?, ?, ?, 'bench')");
    std::mt19937 random(11);
    for (int i = 0; i < kAssets; ++i) {
      insert.reset();
      // The index as eight hex digits makes the id unique: 255 gives 000000FF at the front.
      insert.bind(1, QStringLiteral("%1-0000-0000-0000-000000000000/L0/001").arg(i, 8, 16, QLatin1Char('0')).toUpper())
          .bind(2, qint64(i % 10 == 0 ? 2 : 1));
      // One row in fifty, 2,000 in total, has no date. The SQL query below filters these out.
      if (i % 50 == 0) {
        insert.bindNull(3);
      } else {
        // Dates fall from 1.2e9 up to just below 1.7e9 in random order, so sorting by date can't
        // profit from the insertion order.
        insert.bind(3, 1.2e9 + double(random() % 500000000));
      }
      // A row gets both coordinates or neither.
      if (i % 3 == 0) {
        insert.bind(4, 30.0 + (random() % 1000) / 100.0).bind(5, 120.0 + (random() % 1000) / 100.0);
      } else {
        insert.bindNull(4).bindNull(5);
      }
      insert.bind(6, qint64(i % 17 == 0)).bind(7, 1.7e9).exec();
    }
    db.exec("COMMIT");
  }
  {
    // What SQLite alone costs: the same rows, stepped through without making records.
    LibraryDatabase db(path + "/database/Photos.sqlite", false);
    std::vector<double> millis;
    for (int i = 0; i < 10; ++i) {
      const auto t = Clock::now();
      // Prepared inside the timed part, so the figure covers preparing, sorting and stepping.
      SqlQuery rows = db.query(
          "SELECT seq, local_id, media_type, media_subtypes, pixel_width, pixel_height, duration, creation_date, latitude, "
          "longitude, is_favorite, trashed_date, creator_client FROM asset WHERE trashed_date IS NULL AND creation_date IS "
          "NOT NULL ORDER BY creation_date DESC, seq DESC");
      // Adding up seq makes the loop read a column of each row, and a sum of zero serves as the
      // sign that nothing came back.
      qint64 sum = 0;
      while (rows.next()) sum += rows.integer(0);
      if (sum == 0) std::printf("no rows\n");
      millis.push_back(secondsSince(t) * 1000);
    }
    report("SQLite rows only, by date", millis);
  }
  // The grant is written before the library is opened again, this time with owner set to false.
  photolib::AccessStore(access).setGrant(PhotoLibrary::kApplicationId, {AuthorizationStatus::Authorized, {}});
  auto library = openLibrary(path, false, access);
  FetchOptions newest;
  newest.sort = FetchOptions::Sort::CreationDateDescending;
  std::vector<double> millis;
  std::size_t count = 0;
  // Runs 31 times: the first fetch is printed by itself and the other 30 go into the report.
  for (int i = 0; i <= 30; ++i) {
    const auto t = Clock::now();
    const std::vector<Asset> assets = library->fetchAssets(newest);
    const double took = secondsSince(t) * 1000;  // letting the list go is the caller's time
    count = assets.size();
    // The first reads the database file into memory.
    if (i == 0) std::printf("first fetch of %zu assets by date: %.1f ms\n", count, took);
    if (i > 0) millis.push_back(took);
  }
  report("fetch 100,000 by date, newest first", millis);
  millis.clear();
  for (int i = 0; i < 20; ++i) {
    const auto t = Clock::now();
    const std::vector<Asset> assets = library->fetchAssets(FetchOptions{});
    millis.push_back(secondsSince(t) * 1000);
  }
  report("fetch 100,000 in the library's order", millis);
  library.reset();
  QDir(path).removeRecursively();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Text that isn't a number becomes 0, which skips the import and leaves the fetch benchmark.
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  // Qt replaces the XXXXXX with a unique name and deletes the folder when the object goes.
  // Sources, copies and libraries live below it, so the second argument decides which disk is
  // measured.
  QTemporaryDir temporary(argc > 2 ? QString::fromLocal8Bit(argv[2]) + "/photolib-bench-XXXXXX"
                                   : QDir::tempPath() + "/photolib-bench-XXXXXX");
  if (!temporary.isValid()) {
    std::printf("cannot make a folder to work in\n");
    return 1;
  }
  std::printf("working in %s\n", qPrintable(temporary.path()));
  benchFetch(temporary.path());
  if (count > 0) benchImport(temporary.path(), count);
  return 0;
}
