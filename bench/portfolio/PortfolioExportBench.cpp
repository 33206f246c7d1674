// Exports a book of the folder's JPEGs (file-name order, the first `works`) in the folio
// direction at 300 dpi and times it beside `img2pdf` on the same files, in the same run.
// Targets: at most 2× img2pdf's time, at most 1 GB of memory, a PDF no larger than 1.5× the
// photos' bytes. Prints the figures; no test runs it.
#include "portfoliobook/PortfolioExportRun.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: portfolio-export-bench <folder of JPEGs> [works]\n");
    return 1;
  }
  const int limit = argc > 2 ? std::atoi(argv[2]) : 120;
  // Qt matches name filters without regard to case here, so IMG_1.JPG is taken too, while a .jpeg
  // ending is not.
  QStringList files = QDir(QString::fromLocal8Bit(argv[1])).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
  // A folder with fewer files than the limit gives what it has.
  files = files.mid(0, limit);
  std::vector<PortfolioWork> works;
  qint64 photoBytes = 0;
  QStringList paths;
  for (const QString& name : files) {
    const QString path = QDir(QString::fromLocal8Bit(argv[1])).absoluteFilePath(name);
    PortfolioWork w;
    // The path doubles as the id, which makes ids unique within the folder.
    w.id = w.path = path;
    w.order = static_cast<int>(works.size());
    w.isCover = works.empty();
    w.title = name;
    // The reader can usually get the size from the file's header without decoding the picture, and
    // it returns an invalid size when it can't tell.
    const QSize size = QImageReader(path).size();
    w.pixelWidth = size.width();
    w.pixelHeight = size.height();
    works.push_back(w);
    photoBytes += QFileInfo(path).size();
    paths << path;
  }
  if (works.empty()) return 1;
  // The works are moved into the spec and can't be used after this; the img2pdf run takes its
  // files from paths.
  const PortfolioBookSpec spec =
      PortfolioBookSpec::make(QStringLiteral("Bench"), {}, QStringLiteral("Orvane"), {}, QStringLiteral("2026"),
                              {210, 260, 3, 300}, LayoutDirection::whitespace, BackgroundMode::colorField, 0.7,
                              std::move(works), 64);
  QTemporaryDir dir;
  // Nothing sets this flag, so the export runs to its end or to an error.
  std::atomic<bool> cancelled{false};
  int pages = 0;
  QElapsedTimer ours;
  ours.start();
  // When the PDF's pages start, the preview's start (progress 0.8) and the folder's move begins.
  qint64 pdfStart = -1, previewStart = -1, writing = -1;
  const ExportStatus end = PortfolioExportRun(spec, dir.path(), QDateTime::currentDateTime())
                               .run(cancelled, [&](const ExportStatus& s) {
                                 // Keeps the highest page number reported, so a later status with
                                 // a smaller one doesn't lower it.
                                 pages = std::max(pages, s.pages);
                                 if (s.phase == ExportStatus::Phase::rendering && pdfStart < 0) pdfStart = ours.elapsed();
                                 if (s.progress > 0.8 && previewStart < 0) previewStart = ours.elapsed();
                                 // Overwritten by each writing status, so the last one counts,
                                 // unlike the two marks above.
                                 if (s.phase == ExportStatus::Phase::writing) writing = ours.elapsed();
                               });
  const double oursS = static_cast<double>(ours.elapsed()) / 1000;
  rusage usage{};
  // Read before img2pdf starts, and RUSAGE_SELF leaves child processes out, so the peak is the
  // export's own.
  getrusage(RUSAGE_SELF, &usage);
  if (end.phase != ExportStatus::Phase::done) {
    std::fprintf(stderr, "export failed: %s\n", qPrintable(end.message));
    return 1;
  }
  const qint64 pdfBytes = QFileInfo(QDir(end.folder).filePath(QStringLiteral("book.pdf"))).size();

  QElapsedTimer anchor;
  anchor.start();
  QProcess img2pdf;
  // The same files in the same order, written to the same temporary folder and so to the same
  // disk. Arguments go as a list, so spaces in a path need no quoting.
  img2pdf.start(QStringLiteral("img2pdf"), QStringList{QStringLiteral("-o"), dir.filePath(QStringLiteral("anchor.pdf"))} + paths);
  // -1 waits without a limit; the default would give up after 30 seconds.
  img2pdf.waitForFinished(-1);
  const double anchorS = static_cast<double>(anchor.elapsed()) / 1000;

  std::printf("%lld photos (%.1f MB), %d pages\n", static_cast<long long>(paths.size()), photoBytes / 1e6, pages);
  // The floor of 0.001 s prevents a division by zero, and the exit code shows whether the anchor's
  // time belongs to a finished run.
  std::printf("export (PDF, preview, book.json): %.2f s; img2pdf: %.2f s (exit %d); ratio %.2fx (target <= 2x)\n", oursS,
              anchorS, img2pdf.exitCode(), oursS / std::max(anchorS, 0.001));
  // Each stage is the gap between two marks. With marks at 1500, 9500 and 11000 ms and 11.4 s in
  // total, the line reads 1.50, 8.00, 1.50 and 0.40 s.
  std::printf("  layout and first page %.2f s, PDF %.2f s, preview %.2f s, book.json and the move %.2f s\n",
              pdfStart / 1000.0, (previewStart - pdfStart) / 1000.0, (writing - previewStart) / 1000.0,
              oursS - writing / 1000.0);
  // Linux gives ru_maxrss in kilobytes, hence one division by 1024.
  std::printf("peak memory: %.0f MB (target <= 1024)\n", usage.ru_maxrss / 1024.0);
  std::printf("book.pdf: %.1f MB = %.2fx the photos' bytes (target <= 1.5x)\n", pdfBytes / 1e6,
              static_cast<double>(pdfBytes) / static_cast<double>(std::max<qint64>(photoBytes, 1)));
  return 0;
}
