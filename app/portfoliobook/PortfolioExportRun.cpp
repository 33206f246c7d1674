#include "portfoliobook/PortfolioExportRun.h"

#include "media/PngChunks.h"
#include "portfoliobook/PortfolioBackgroundEngine.h"
#include "portfoliobook/PortfolioHtmlRenderer.h"
#include "portfoliobook/PortfolioLayoutEngine.h"
#include "portfoliobook/PortfolioPagePainter.h"
#include "portfoliobook/PortfolioPdfRenderer.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

namespace {

constexpr int kSlugBytes = 150;

QString nowIso() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate); }

// A photo that vanished or broke since the hand-off: its pages go on with a placeholder,
// the page records it and the export's log names it.
QStringList markUnreadablePhotos(std::vector<PortfolioPage>& pages,
                                 const PortfolioImageLoader::Renditions& renditions) {
  QHash<QString, bool> readable;
  QStringList missing;
  for (PortfolioPage& page : pages) {
    for (const PageElement& e : page.elements) {
      if (e.kind != PageElement::Kind::image) continue;
      auto it = readable.find(e.sourcePath);
      if (it == readable.end()) {
        const QString pixels = PortfolioImageLoader::pixelsOf(e.sourcePath, renditions);
        QImageReader reader(pixels);
        it = readable.insert(e.sourcePath, orvane::PngChunks::fitTheFile(QFile::encodeName(pixels).toStdString()) &&
                                               reader.canRead() && reader.size().isValid());
        if (!*it) missing << e.sourcePath;
      }
      if (!*it) page.defects << QStringLiteral("照片无法读取，已用占位：") + e.sourcePath;
    }
  }
  return missing;
}

}  // namespace

PortfolioExportRun::PortfolioExportRun(PortfolioBookSpec spec, QString root, QDateTime startedAt,
                                       PortfolioImageLoader::Renditions renditions)
    : spec_(std::move(spec)),
      renditions_(std::move(renditions)),
      root_(std::move(root)),
      slug_(slugified(spec_.title)),
      stamp_(startedAt.toString(QStringLiteral("yyyyMMdd-HHmmss"))) {}

QString PortfolioExportRun::slugified(const QString& title) {
  QString slug;
  bool dash = false;
  for (const char32_t c : title.toLower().toUcs4()) {
    if (QChar::isLetterOrNumber(c) || QChar::isMark(c)) {
      if (dash && !slug.isEmpty()) slug += u'-';
      dash = false;
      slug += QString::fromUcs4(&c, 1);
    } else {
      dash = true;
    }
  }
  if (slug.toUtf8().size() <= kSlugBytes) return slug;
  // Cut on a character boundary, then drop a dash the cut left at the end.
  QString cut;
  for (const char32_t c : slug.toUcs4()) {
    const QString next = cut + QString::fromUcs4(&c, 1);
    if (next.toUtf8().size() > kSlugBytes) break;
    cut = next;
  }
  while (cut.endsWith(u'-')) cut.chop(1);
  return cut;
}

QString PortfolioExportRun::portfoliosDir() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Portfolios");
  QDir().mkpath(dir);
  return dir;
}

QString PortfolioExportRun::finalFolder() const { return QDir(root_).filePath(slug_ + u'-' + stamp_); }

QString PortfolioExportRun::logPath() const {
  return QDir(root_).filePath(slug_ + u'-' + stamp_ + QStringLiteral(".export.log"));
}

ExportStatus PortfolioExportRun::fail(const QString& workFolder, const QString& message, const Report& report,
                                      double progress) const {
  if (!workFolder.isEmpty()) QDir(workFolder).removeRecursively();
  QSaveFile log(logPath());
  if (log.open(QIODevice::WriteOnly)) {
    log.write((u'[' + nowIso() + QStringLiteral("] 导出失败：") + message + u'\n').toUtf8());
    log.commit();
  }
  ExportStatus status;
  status.phase = ExportStatus::Phase::failed;
  status.message = message;
  status.progress = progress;
  if (report) report(status);
  return status;
}

ExportStatus PortfolioExportRun::refuse(const QString& message, const Report& report) const {
  return fail({}, message, report, 0);
}

QHash<QString, int> PortfolioExportRun::renditionsWanted(const PortfolioBookSpec& spec) {
  QHash<QString, bool> needed;
  const auto needs = [&](const QString& path) {
    auto it = needed.find(path);
    if (it == needed.end()) it = needed.insert(path, PortfolioImageLoader::needsService(path));
    return *it;
  };
  QHash<QString, int> wanted;
  const auto want = [&](const QString& path, int longEdge) {
    if (needs(path)) wanted[path] = std::max(wanted.value(path), longEdge);
  };
  if (PortfolioLayout::refusal(spec)) return wanted;
  for (const PortfolioPage& page : PortfolioLayout::makePages(spec)) {
    // The background engine reads its photo at 1600 px.
    if (page.background.kind == BackgroundSpec::Kind::photoDerived) want(page.background.sourcePhoto, 1600);
    for (const PageElement& e : page.elements) {
      if (e.kind == PageElement::Kind::image)
        want(e.sourcePath,
             std::max(PortfolioPagePainter::printLongEdge(e, spec), PortfolioPagePainter::kPreviewLongEdge));
    }
  }
  return wanted;
}

ExportStatus PortfolioExportRun::run(const std::atomic<bool>& cancelled, const Report& report) const {
  const QString cancelledText = QStringLiteral("任务已取消");
  auto post = [&](ExportStatus::Phase phase, double progress, int page = 0, int pages = 0) {
    ExportStatus s;
    s.phase = phase;
    s.progress = progress;
    s.page = page;
    s.pages = pages;
    if (report) report(s);
  };
  if (const auto why = PortfolioLayout::refusal(spec_)) return fail({}, *why, report, 0);
  if (cancelled) return fail({}, cancelledText, report, 0);  // cancelled while it waited its turn
  const QString work = QDir(root_).filePath(QStringLiteral(".tmp-") + slug_ + u'-' +
                                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
  if (!QDir().mkpath(work) || !QDir().mkpath(QDir(work).filePath(QStringLiteral("assets"))))
    return fail(work, QStringLiteral("无法创建导出目录：") + work, report, 0);
  post(ExportStatus::Phase::preparing, 0.05);

  std::vector<PortfolioPage> pages = PortfolioLayout::makePages(spec_);
  if (const auto why = PortfolioBackgroundEngine::prepareDerivedBackgrounds(
          pages, spec_, QDir(work).filePath(QStringLiteral("assets")), 240, renditions_))
    return fail(work, *why, report, 0.05);
  const QStringList missing = markUnreadablePhotos(pages, renditions_);
  if (cancelled) return fail(work, cancelledText, report, 0.05);

  // Progress follows the pages as they are written: the PDF to 0.8, the preview to 0.95.
  const int n = static_cast<int>(pages.size());
  double last = 0.05;
  auto pdfStep = [&](int done, int total) {
    if (cancelled) return false;
    last = 0.05 + 0.75 * done / std::max(total, 1);
    post(ExportStatus::Phase::rendering, last, done, total);
    return true;
  };
  // The preview's photos come out of the PDF's decodes: each original is read once.
  PortfolioPdfRenderer::Previews previews;
  if (const auto why = PortfolioPdfRenderer(spec_, renditions_)
                           .render(pages, QDir(work).filePath(QStringLiteral("book.pdf")), pdfStep, &previews))
    return fail(work, *why, report, last);
  auto htmlStep = [&](int done, int total) {
    if (cancelled) return false;
    last = 0.8 + 0.15 * done / std::max(total, 1);
    post(ExportStatus::Phase::rendering, last, done, total);
    return true;
  };
  if (const auto why = PortfolioHtmlRenderer(spec_, renditions_)
                           .render(pages, QDir(work).filePath(QStringLiteral("preview")), htmlStep, &previews))
    return fail(work, *why, report, last);
  if (cancelled) return fail(work, cancelledText, report, last);

  // Paths inside the work folder are written relative to the export folder it becomes.
  for (PortfolioPage& page : pages) {
    if (page.background.kind == BackgroundSpec::Kind::photoDerived && page.background.assetPath.startsWith(work + u'/'))
      page.background.assetPath = page.background.assetPath.mid(work.size() + 1);
  }
  QSaveFile book(QDir(work).filePath(QStringLiteral("book.json")));
  if (!book.open(QIODevice::WriteOnly) || book.write(BookFile::encode({spec_, pages, nowIso()})) < 0 || !book.commit())
    return fail(work, QStringLiteral("写入失败：") + book.fileName() + QStringLiteral("（") + book.errorString() +
                          QStringLiteral("）"),
                report, last);
  if (!missing.isEmpty()) {
    QSaveFile log(QDir(work).filePath(QStringLiteral("export.log")));
    if (log.open(QIODevice::WriteOnly)) {
      for (const QString& path : missing)
        log.write((u'[' + nowIso() + QStringLiteral("] 照片无法读取，已用占位：") + path + u'\n').toUtf8());
      log.commit();
    }
  }
  post(ExportStatus::Phase::writing, 0.98, n, n);
  if (cancelled) return fail(work, cancelledText, report, 0.98);
  const QString final = finalFolder();
  if (QFileInfo::exists(final)) return fail(work, QStringLiteral("导出目录已存在：") + final, report, 0.98);
  if (!QDir().rename(work, final)) return fail(work, QStringLiteral("无法移动导出目录：") + final, report, 0.98);
  ExportStatus done;
  done.phase = ExportStatus::Phase::done;
  done.progress = 1.0;
  done.folder = final;
  done.page = done.pages = n;
  if (report) report(done);
  return done;
}
