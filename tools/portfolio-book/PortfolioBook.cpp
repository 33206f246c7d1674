// portfolio-book <book form JSON> <photo folder> [--direction whitespace|cinematic|editorial|all] [--out DIR]
//
// Lays a portfolio book out without the application: the form's works, or, when it
// lists none, the photos of the folder in file-name order with their size, capture time,
// camera, lens and position read from the files. Prints the plan of each direction (index,
// kind, what stands on the page) and the self-check's findings, and writes book.json (one per
// direction with "all") into DIR, and with --pdf and --preview the book's PDF and HTML preview
// beside it, over the derived backgrounds the export would make. Exit 2 when the form cannot
// make a book.
#include "media/MediaProbe.h"
#include "portfoliobook/PortfolioBackgroundEngine.h"
#include "portfoliobook/PortfolioHtmlRenderer.h"
#include "portfoliobook/PortfolioLayoutEngine.h"
#include "portfoliobook/PortfolioPdfRenderer.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QSaveFile>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void out(const QString& line) { std::fputs(qPrintable(line + u'\n'), stdout); }

std::vector<PortfolioWork> worksOf(const QString& folder) {
  QDir dir(folder);
  const QStringList names =
      dir.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                     QStringLiteral("*.tif"), QStringLiteral("*.tiff"), QStringLiteral("*.heic"),
                     QStringLiteral("*.webp")},
                    QDir::Files, QDir::Name | QDir::IgnoreCase);
  std::vector<PortfolioWork> works;
  for (const QString& name : names) {
    const QString path = dir.absoluteFilePath(name);
    PortfolioWork w;
    w.id = path;
    w.path = path;
    w.order = static_cast<int>(works.size());
    w.isCover = works.empty();
    w.title = QFileInfo(name).completeBaseName();
    const auto info = orvane::MediaProbe::probe(path.toStdString(), orvane::MediaKind::Photo);
    if (info) {
      w.pixelWidth = static_cast<int>(info->width.value_or(0));
      w.pixelHeight = static_cast<int>(info->height.value_or(0));
      if (info->captureTime) {
        QString t = QString::fromStdString(*info->captureTime);  // "yyyy:MM:dd HH:mm:ss"
        if (t.size() == 19) w.captureISO = t.left(10).replace(u':', u'-') + u'T' + t.mid(11);
      }
      if (info->cameraModel) w.camera = QString::fromStdString(*info->cameraModel);
      if (info->lensModel) w.lens = QString::fromStdString(*info->lensModel);
      w.gpsLat = info->latitude;
      w.gpsLon = info->longitude;
    }
    if (w.pixelWidth < 1 || w.pixelHeight < 1) {
      QImageReader reader(path);
      reader.setAutoTransform(true);
      QSize size = reader.size();
      if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
      w.pixelWidth = size.width() > 0 ? size.width() : 0;
      w.pixelHeight = size.height() > 0 ? size.height() : 0;
    }
    works.push_back(std::move(w));
  }
  return works;
}

QString summary(const PortfolioPage& page) {
  QStringList parts;
  for (const PageElement& e : page.elements) {
    if (e.kind == PageElement::Kind::image) parts << QFileInfo(e.sourcePath).fileName();
  }
  for (const PageElement& e : page.elements) {
    if (e.kind == PageElement::Kind::text && !e.lines.empty() && !e.lines.front().string.isEmpty()) {
      parts << u'"' + e.lines.front().string.left(28) + u'"';
      break;
    }
  }
  return parts.join(u"  "_s);
}

void printPlan(const PortfolioBookSpec& spec, const std::vector<PortfolioPage>& pages) {
  out(QStringLiteral("== %1 (%2): %3 pages, %4 works")
          .arg(displayName(spec.direction), rawValue(spec.direction))
          .arg(pages.size())
          .arg(spec.works.size()));
  int defects = 0;
  for (const PortfolioPage& page : pages) {
    out(QStringLiteral("%1  %2  %3").arg(page.index, 3).arg(rawValue(page.kind), -9).arg(summary(page)));
    for (const QString& d : page.defects) out(u"       ! "_s + d);
    defects += static_cast<int>(page.defects.size());
  }
  out(QStringLiteral("   %1 findings").arg(defects));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Lays a portfolio book out and prints its plan."));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("form"), QStringLiteral("the book form as JSON: title, trim, works"));
  parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("photos, used when the book form lists no works"));
  parser.addOption({QStringLiteral("direction"), QStringLiteral("whitespace, cinematic, editorial or all"),
                    QStringLiteral("direction")});
  parser.addOption({QStringLiteral("out"), QStringLiteral("folder for book.json"), QStringLiteral("dir")});
  parser.addOption({QStringLiteral("pdf"), QStringLiteral("also write the book's PDF into the --out folder")});
  parser.addOption({QStringLiteral("preview"), QStringLiteral("also write the HTML preview into the --out folder")});
  parser.process(app);
  const QStringList args = parser.positionalArguments();
  if (args.size() != 2) parser.showHelp(1);

  QFile file(args[0]);
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(args[0]));
    return 1;
  }
  QString error;
  auto spec = json::decode<PortfolioBookSpec>(file.readAll(), json::Keys::Fields, &error);
  if (!spec) {
    std::fprintf(stderr, "not a book form: %s\n", qPrintable(error));
    return 1;
  }
  if (spec->works.empty()) spec->works = worksOf(args[1]);

  std::vector<LayoutDirection> directions{spec->direction};
  const QString chosen = parser.value(QStringLiteral("direction"));
  if (chosen == u"all"_s) {
    directions = {LayoutDirection::whitespace, LayoutDirection::cinematic, LayoutDirection::editorial};
  } else if (!chosen.isEmpty()) {
    const auto direction = fromRawValue<LayoutDirection>(chosen);
    if (!direction) parser.showHelp(1);
    directions = {*direction};
  }

  const QString outDir = parser.value(QStringLiteral("out"));
  for (LayoutDirection direction : directions) {
    PortfolioBookSpec book = *spec;
    book.direction = direction;
    if (const auto why = PortfolioLayout::refusal(book)) {
      std::fprintf(stderr, "%s: %s\n", qPrintable(rawValue(direction)), qPrintable(*why));
      return 2;
    }
    std::vector<PortfolioPage> pages = PortfolioLayout::makePages(book);
    if (outDir.isEmpty()) {
      printPlan(book, pages);
      continue;
    }
    QDir().mkpath(outDir);
    const QString name = directions.size() > 1 ? u"book-"_s + rawValue(direction) + u".json"_s : QStringLiteral("book.json");
    // The PDF and the preview show the derived backgrounds the export would make.
    if (parser.isSet(QStringLiteral("pdf")) || parser.isSet(QStringLiteral("preview"))) {
      const QString assets = QDir(outDir).filePath(QFileInfo(name).completeBaseName() + u"-assets"_s);
      if (const auto why = PortfolioBackgroundEngine::prepareDerivedBackgrounds(pages, book, assets, 240)) {
        std::fprintf(stderr, "%s\n", qPrintable(*why));
        return 1;
      }
    }
    printPlan(book, pages);
    QSaveFile save(QDir(outDir).filePath(name));
    const BookExport exported{book, pages, QDateTime::currentDateTimeUtc().toString(Qt::ISODate)};
    if (!save.open(QIODevice::WriteOnly) || save.write(BookFile::encode(exported)) < 0 || !save.commit()) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(save.fileName()));
      return 1;
    }
    out(u"   wrote "_s + save.fileName());
    if (parser.isSet(QStringLiteral("preview"))) {
      const QString preview = QDir(outDir).filePath(QFileInfo(name).completeBaseName() + u"-preview"_s);
      if (const auto why = PortfolioHtmlRenderer(book).render(pages, preview)) {
        std::fprintf(stderr, "%s\n", qPrintable(*why));
        return 1;
      }
      out(u"   wrote "_s + preview + u"/index.html"_s);
    }
    if (!parser.isSet(QStringLiteral("pdf"))) continue;
    const QString pdf = QDir(outDir).filePath(QFileInfo(name).completeBaseName() + u".pdf"_s);
    if (const auto why = PortfolioPdfRenderer(book).render(pages, pdf)) {
      std::fprintf(stderr, "%s\n", qPrintable(*why));
      return 1;
    }
    out(u"   wrote "_s + pdf);
  }
  return 0;
}
