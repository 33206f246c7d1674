#include "BookFixtures.h"

#include "portfoliobook/PortfolioImageLoader.h"
#include "portfoliobook/PortfolioLayoutEngine.h"
#include "portfoliobook/PortfolioPagePainter.h"
#include "portfoliobook/PortfolioPdfRenderer.h"
#include "portfoliobook/PainterCanvas.h"
#include "portfoliobook/PortfolioFontResolver.h"
#include "portfoliobook/PortfolioHtmlRenderer.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

// What a page paints, one line per call.
class RecordingCanvas : public PortfolioCanvas {
 public:
  explicit RecordingCanvas(MMSize size) : size_(size) {}
  QStringList calls;
  std::vector<std::pair<MMPoint, MMPoint>> strokes;
  std::vector<TextLine> lines;

  MMSize sizeMM() const override { return size_; }
  void fill(const QString& hex, const MMRect& r, double) override { calls << QStringLiteral("fill ") + hex + u' ' + BookFile::describe(r); }
  void drawImage(const QImage& image, const MMRect& r) override {
    calls << QStringLiteral("image %1x%2 ").arg(image.width()).arg(image.height()) + BookFile::describe(r);
  }
  void strokeLine(const QString&, MMPoint from, MMPoint to, double) override { strokes.push_back({from, to}); }
  void drawLine(const TextLine& line) override { lines.push_back(line); }
  void fillVerticalGradient(const QString& hex, const MMRect& r, double, double) override {
    calls << QStringLiteral("shade ") + hex + u' ' + BookFile::describe(r);
  }

 private:
  MMSize size_;
};

QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

TEST(PortfolioPdf, DecodeSizes) {
  EXPECT_EQ(PortfolioImageLoader::decodeCap(6000, 4000, {0, 0, 100, 80}, 300), 1418);
  EXPECT_EQ(PortfolioImageLoader::decodeCap(4000, 6000, {5, 5, 216, 266}, 300), 3827);
  EXPECT_EQ(PortfolioImageLoader::decodeCap(60000, 40000, {5, 5, 2160, 2660}, 300), 6000);
  EXPECT_EQ(PortfolioImageLoader::targetLongEdge(216, 240), 2041);

  QTemporaryDir dir;
  QImage big(3000, 1000, QImage::Format_RGB32);
  big.fill(Qt::red);
  ASSERT_TRUE(big.save(dir.filePath(QStringLiteral("a.jpg")), "JPEG"));
  const QImage whole = PortfolioImageLoader::decoded(dir.filePath(QStringLiteral("a.jpg")), std::nullopt, 600);
  EXPECT_EQ(whole.size(), QSize(600, 200));
  const QImage cut = PortfolioImageLoader::decoded(dir.filePath(QStringLiteral("a.jpg")), MMRect{0.25, 0, 0.5, 1}, 600);
  EXPECT_EQ(cut.size(), QSize(300, 200));
  EXPECT_TRUE(PortfolioImageLoader::decoded(dir.filePath(QStringLiteral("none.jpg")), std::nullopt, 600).isNull());

  // A PNG whose text chunk claims 2 GB is no picture, and costs no 2 GB (libpng takes what a
  // chunk claims before reading it).
  QByteArray bomb("\x89PNG\r\n\x1a\n", 8);
  bomb += QByteArray("\x00\x00\x00\x0dIHDR\x00\x00\x00\x40\x00\x00\x00\x30\x08\x02\x00\x00\x00\x2e\x29\xeb\x48", 25);
  bomb += QByteArray("\x7f\xff\x00\x00tEXtComment\x00", 16) + QByteArray(64, 'x');
  QFile damaged(dir.filePath(QStringLiteral("damaged.png")));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write(bomb);
  damaged.close();
  rusage before{}, after{};
  ::getrusage(RUSAGE_SELF, &before);
  EXPECT_TRUE(PortfolioImageLoader::decoded(damaged.fileName(), std::nullopt, 600).isNull());
  ::getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 512L * 1024) << "peak grew by " << (after.ru_maxrss - before.ru_maxrss) / 1024 << " MB";
}

// The export decodes each original once for the print and the preview: both come out as the
// two separate decodes would make them, for plates above and below the preview's size.
TEST(PortfolioPdf, OneDecodeGivesThePrintAndThePreview) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("p.jpg"));
  QImage photo(3000, 2000, QImage::Format_RGB32);
  photo.fill(QColor(30, 120, 200));
  ASSERT_TRUE(photo.save(path, "JPEG", 90));
  PortfolioBookSpec spec = BookFixtures::book(1, LayoutDirection::whitespace);
  spec.works[0].path = path;
  spec.works[0].pixelWidth = 3000;
  spec.works[0].pixelHeight = 2000;
  struct Case {
    MMRect rect;
    std::optional<MMRect> crop;
  };
  for (const Case& c : {Case{{10, 10, 200, 133}, std::nullopt}, Case{{10, 10, 200, 200}, MMRect{0.1, 0, 0.6, 1}},
                        Case{{10, 10, 40, 30}, std::nullopt}, Case{{10, 10, 30, 30}, MMRect{0.25, 0, 0.5, 1}}}) {
    PageElement e;
    e.kind = PageElement::Kind::image;
    e.rect = c.rect;
    e.sourcePath = path;
    e.crop = c.crop;
    SCOPED_TRACE(BookFile::describe(c.rect).toStdString());
    const auto both = PortfolioPagePainter::printAndPreviewJpegs(e, spec);
    const QImage print = PortfolioImageLoader::fromJpeg(both.print);
    const QImage preview = PortfolioImageLoader::fromJpeg(both.preview);
    const QImage printAlone = PortfolioImageLoader::fromJpeg(PortfolioPagePainter::printJpeg(e, spec));
    const QImage previewAlone = PortfolioImageLoader::fromJpeg(PortfolioHtmlRenderer::assetBytes(path, c.crop));
    ASSERT_FALSE(print.isNull());
    ASSERT_FALSE(preview.isNull());
    EXPECT_LE(std::abs(print.width() - printAlone.width()), 1);
    EXPECT_LE(std::abs(print.height() - printAlone.height()), 1);
    EXPECT_LE(std::abs(preview.width() - previewAlone.width()), 1);
    EXPECT_LE(std::abs(preview.height() - previewAlone.height()), 1);
    EXPECT_LE(std::abs(qBlue(preview.pixel(preview.width() / 2, preview.height() / 2)) - 200), 4);
  }
  PageElement gone;
  gone.kind = PageElement::Kind::image;
  gone.rect = {10, 10, 50, 50};
  gone.sourcePath = dir.filePath(QStringLiteral("gone.jpg"));
  const auto none = PortfolioPagePainter::printAndPreviewJpegs(gone, spec);
  EXPECT_TRUE(none.print.isEmpty());
  EXPECT_TRUE(none.preview.isEmpty());
  EXPECT_TRUE(none.printFallback.isNull());

  // A photo the JPEG encoder cannot take (wider than a JPEG can be) is drawn as decoded.
  QImage wide(70000, 2, QImage::Format_RGB32);
  wide.fill(QColor(30, 120, 200));
  const auto fallback = PortfolioPagePainter::fromDecoded(wide, 70000, 70000, false);
  EXPECT_TRUE(fallback.print.isEmpty());
  ASSERT_FALSE(fallback.printFallback.isNull());
  EXPECT_EQ(fallback.printFallback.size(), wide.size());
  const auto usual = PortfolioPagePainter::fromDecoded(wide.copy(0, 0, 600, 2), 600, 600, true);
  EXPECT_FALSE(usual.print.isEmpty());
  EXPECT_TRUE(usual.printFallback.isNull());
  EXPECT_FALSE(usual.preview.isEmpty());
}

TEST(PortfolioPdf, PainterOrderShadeMarksAndNumbers) {
  QTemporaryDir dir;
  PortfolioBookSpec spec = BookFixtures::bookWithPhotos(dir.path(), 16, LayoutDirection::cinematic);
  const auto pages = PortfolioLayout::makePages(spec);
  const MMSize media = spec.trim.mediaMM();

  RecordingCanvas plate(media);
  PortfolioPagePainter::draw(pages[5], spec, 24, plate);
  ASSERT_GE(plate.calls.size(), 3);
  EXPECT_EQ(plate.calls[0], QStringLiteral("fill #121312 MMRect(x: 0.0, y: 0.0, width: 226.0, height: 276.0)"));
  EXPECT_EQ(plate.calls[1], QStringLiteral("shade #121312 MMRect(x: 5.0, y: 219.0, width: 216.0, height: 52.0)"));
  EXPECT_TRUE(plate.calls[2].startsWith(QStringLiteral("image "))) << plate.calls[2].toStdString();
  // Eight corner ticks, then eight crop marks; the top-right horizontal mark runs 221 → 225 at y 8.
  ASSERT_EQ(plate.strokes.size(), 16u);
  EXPECT_EQ(plate.strokes[8 + 3].first, (MMPoint{221, 8}));
  EXPECT_EQ(plate.strokes[8 + 3].second, (MMPoint{225, 8}));
  EXPECT_EQ(plate.strokes[8 + 4].first, (MMPoint{8, 271}));
  EXPECT_EQ(plate.strokes[8 + 4].second, (MMPoint{8, 275}));
  EXPECT_EQ(plate.lines.back().string, QStringLiteral("06 / 24")) << "the pages the book has";

  RecordingCanvas cover(media);
  PortfolioPagePainter::draw(pages[0], spec, 24, cover);
  EXPECT_EQ(cover.calls[1], QStringLiteral("shade #121312 MMRect(x: 5.0, y: 209.0, width: 216.0, height: 62.0)"));
  RecordingCanvas colophon(media);
  PortfolioPagePainter::draw(pages[1], spec, 24, colophon);
  EXPECT_TRUE(colophon.calls.filter(QStringLiteral("shade")).isEmpty());

  // Folio: no shade, "03" numbers; a derived background whose file is gone shows the paper only.
  PortfolioBookSpec folio = spec;
  folio.direction = LayoutDirection::whitespace;
  PortfolioPage page = PortfolioLayout::makePages(folio)[2];
  page.background = BackgroundSpec::photoDerived(dir.filePath(QStringLiteral("gone.jpg")), spec.works[0].path);
  RecordingCanvas half(media);
  PortfolioPagePainter::draw(page, folio, 24, half);
  EXPECT_EQ(half.calls, QStringList{QStringLiteral("fill #F5F1E8 MMRect(x: 0.0, y: 0.0, width: 226.0, height: 276.0)")});
  EXPECT_EQ(half.lines.back().string, QStringLiteral("03"));
  EXPECT_EQ(half.lines.back().trackingPT, 0.96);

  // A photo that is no work of the book is decoded as if it were 4000 × 6000; a missing one is skipped.
  RecordingCanvas stray(media);
  PortfolioPage strayPage = pages[5];
  strayPage.elements = {PageElement::image({5, 5, 216, 266}, spec.works[1].path, std::nullopt),
                        PageElement::image({5, 5, 216, 266}, dir.filePath(QStringLiteral("gone.jpg")), std::nullopt)};
  spec.works[1].path = QStringLiteral("/elsewhere.jpg");
  PortfolioPagePainter::draw(strayPage, spec, 24, stray);
  EXPECT_EQ(stray.calls.filter(QStringLiteral("image")).size(), 1);
}

TEST(PortfolioPdf, FallbackFaceForMissingCharacters) {
  TextLine line{QStringLiteral("Orvane"), 0, 0, 10, 400, 0, QStringLiteral("#000000"), Align::left, FontFamily::latin};
  EXPECT_EQ(PainterCanvas::resolveFont(line).family(), PortfolioFontResolver::installedFamily(FontFamily::latin));
  line.string = QStringLiteral("Orvane 画册");
  if (PortfolioFontResolver::installedFamily(FontFamily::latin) != PortfolioFontResolver::installedFallbackFamily()) {
    EXPECT_EQ(PainterCanvas::resolveFont(line).family(), PortfolioFontResolver::installedFallbackFamily());
  }
}

TEST(PortfolioPdf, BookPdfHasPrintBoxesEmbeddedFontsAndText) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
      << "poppler-utils is missing: scripts/setup installs it";
  QTemporaryDir dir;
  const PortfolioBookSpec spec = BookFixtures::bookWithPhotos(dir.path(), 16, LayoutDirection::whitespace);
  const auto pages = PortfolioLayout::makePages(spec);
  const QString pdf = dir.filePath(QStringLiteral("book.pdf"));
  std::vector<int> seen;
  ASSERT_FALSE(PortfolioPdfRenderer(spec).render(pages, pdf, [&](int done, int) {
    seen.push_back(done);
    return true;
  }));
  EXPECT_EQ(seen.size(), pages.size());

  const QString info = run(QStringLiteral("pdfinfo"), {QStringLiteral("-box"), pdf});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+24\\n")))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("MediaBox:\\s+0\\.00\\s+0\\.00\\s+640\\.63\\s+782\\.36"))))
      << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("BleedBox:\\s+14\\.17\\s+14\\.17\\s+626\\.46\\s+768\\.19"))))
      << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("TrimBox:\\s+22\\.68\\s+22\\.68\\s+617\\.95\\s+759\\.69"))))
      << info.toStdString();

  // Each photo is embedded once, as its own JPEG, and shows in its box.
  const QString images = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
  int imageElements = 0;
  for (const PortfolioPage& p : pages) {
    for (const PageElement& e : p.elements) imageElements += e.kind == PageElement::Kind::image;
  }
  EXPECT_EQ(images.count(QRegularExpression(QStringLiteral(" rgb +3 +8 +jpeg "))), imageElements) << images.toStdString();
  run(QStringLiteral("pdftoppm"), {QStringLiteral("-f"), QStringLiteral("6"), QStringLiteral("-l"), QStringLiteral("6"),
                                   QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"), pdf,
                                   dir.filePath(QStringLiteral("plate"))});
  const QImage plate(dir.filePath(QStringLiteral("plate-06.png")));
  ASSERT_FALSE(plate.isNull());
  const MMRect box = pages[5].elements.front().rect;
  const QColor shown = plate.pixelColor(static_cast<int>((box.x + box.width / 2) / 25.4 * 40),
                                        static_cast<int>((box.y + box.height / 2) / 25.4 * 40));
  const QColor expected = QColor::fromHsv(0, 120, 200);  // the photo of order 0
  EXPECT_NEAR(shown.red(), expected.red(), 12);
  EXPECT_NEAR(shown.green(), expected.green(), 12);
  EXPECT_NEAR(shown.blue(), expected.blue(), 12);

  const QString fonts = run(QStringLiteral("pdffonts"), {pdf});
  EXPECT_FALSE(fonts.contains(QStringLiteral("Type 3"))) << fonts.toStdString();
  EXPECT_TRUE(fonts.contains(QStringLiteral("CID TrueType"))) << fonts.toStdString();
  EXPECT_TRUE(fonts.contains(QRegularExpression(QStringLiteral("[A-Z]{6}\\+WenQuanYiZenHei +CID TrueType +Identity-H +yes yes"))))
      << "the Chinese face embedded as a subset";
  EXPECT_FALSE(fonts.contains(QRegularExpression(QStringLiteral(" no +(yes|no) +(yes|no) +\\d")))) << "every font embedded";

  const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                         QStringLiteral("1"), pdf, QStringLiteral("-")});
  EXPECT_TRUE(text.contains(spec.title)) << text.toStdString();

  // A cancel from the progress stops the writing and leaves no file.
  const QString cancelled = dir.filePath(QStringLiteral("cancelled.pdf"));
  const auto why = PortfolioPdfRenderer(spec).render(pages, cancelled, [](int done, int) { return done < 3; });
  EXPECT_EQ(why.value_or(QString()), QStringLiteral("任务已取消"));
  EXPECT_FALSE(QFile::exists(cancelled));

  const QString empty = dir.filePath(QStringLiteral("empty.pdf"));
  ASSERT_FALSE(PortfolioPdfRenderer(spec).render({}, empty));
  QFile emptyFile(empty);
  ASSERT_TRUE(emptyFile.open(QIODevice::ReadOnly));
  const QByteArray emptyBytes = emptyFile.readAll();
  EXPECT_TRUE(emptyBytes.startsWith("%PDF-"));
  EXPECT_TRUE(emptyBytes.contains("/Count 0"));
  EXPECT_TRUE(emptyBytes.trimmed().endsWith("%%EOF"));

  EXPECT_EQ(PortfolioPdfRenderer(spec).render(pages, dir.filePath(QStringLiteral("no/such/dir/book.pdf"))).value_or(QString()),
            QStringLiteral("写入失败：无法创建文件写入器：") + dir.filePath(QStringLiteral("no/such/dir/book.pdf")));
}

// The frame direction's shade fades from clear to dark down its band in the PDF itself, over
// whatever lies beneath (a derived background, a white page here).
TEST(PortfolioPdf, ShadeFadesInThePdf) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
      << "poppler-utils is missing: scripts/setup installs it";
  QTemporaryDir dir;
  const PortfolioBookSpec spec = BookFixtures::book(1, LayoutDirection::cinematic);
  PortfolioPage divider;
  divider.index = 5;
  divider.kind = PageKind::divider;
  divider.background = BackgroundSpec::solid(QStringLiteral("#FFFFFF"));
  const QString pdf = dir.filePath(QStringLiteral("shade.pdf"));
  ASSERT_FALSE(PortfolioPdfRenderer(spec).render({divider}, pdf));
  run(QStringLiteral("pdftoppm"),
      {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"), pdf, dir.filePath(QStringLiteral("p"))});
  const QImage page(dir.filePath(QStringLiteral("p-1.png")));
  ASSERT_FALSE(page.isNull());
  const MMRect band = *PortfolioPagePainter::shadeBand(divider, spec);
  const auto greyAt = [&](double yMM) {
    return page.pixelColor(page.width() / 2, static_cast<int>(yMM / 25.4 * 40)).red();
  };
  EXPECT_GT(greyAt(band.y + 2), 220) << "clear at the top of the band";
  EXPECT_NEAR(greyAt(band.y + band.height / 2), 255 - 0.43 * (255 - 18), 20) << "half way down";
  EXPECT_LT(greyAt(band.maxY() - 1), 60) << "dark at its foot";
}
