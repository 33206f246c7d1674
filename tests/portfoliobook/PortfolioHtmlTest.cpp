#include "BookFixtures.h"

#include "portfoliobook/PortfolioExportRun.h"
#include "portfoliobook/PortfolioHtmlRenderer.h"
#include "portfoliobook/PortfolioLayoutEngine.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

QString writePhoto(const QString& path, int w = 400, int h = 300) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  image.save(path, "JPEG");
  return path;
}

// Chromium without a window, a network or a profile of anyone's: what it made of a page, its
// DOM after load or a screenshot, by the extra arguments.
QByteArray chromium(const QStringList& extra, const QString& page) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("chromium"));
  QTemporaryDir profile;
  QProcess p;
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.start(program,
          QStringList{QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                      QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
                      QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
                      QStringLiteral("--disable-sync"), QStringLiteral("--user-data-dir=") + profile.path()} +
              extra + QStringList{QUrl::fromLocalFile(page).toString()});
  p.waitForFinished(120000);
  return p.readAllStandardOutput();
}

}  // namespace

TEST(PortfolioHtml, AssetsAreNamedSafelyAndOncePerPhotoAndCrop) {
  QTemporaryDir dir;
  const QString assets = dir.filePath(QStringLiteral("assets"));
  QDir().mkpath(assets);
  PortfolioHtmlRenderer::AssetCache cache;
  const QString bad = dir.filePath(QStringLiteral("broken.jpg"));
  QFile(bad).open(QIODevice::WriteOnly);
  EXPECT_EQ(PortfolioHtmlRenderer::webAsset(bad, std::nullopt, assets, cache), QStringLiteral("missing.jpg"));
  const QString photo = writePhoto(dir.filePath(QStringLiteral("IMG_1234.jpg")));
  EXPECT_EQ(PortfolioHtmlRenderer::webAsset(photo, std::nullopt, assets, cache), QStringLiteral("IMG_1234_1.jpg"))
      << "a photo that failed still took its number";
  EXPECT_EQ(PortfolioHtmlRenderer::webAsset(photo, std::nullopt, assets, cache), QStringLiteral("IMG_1234_1.jpg"));
  EXPECT_EQ(PortfolioHtmlRenderer::webAsset(photo, MMRect{0, 0.125, 1, 0.75}, assets, cache),
            QStringLiteral("IMG_1234_2.jpg"));
  const QString dotted = writePhoto(dir.filePath(QStringLiteral("DSC.0001.jpg")));
  EXPECT_EQ(PortfolioHtmlRenderer::webAsset(dotted, std::nullopt, assets, cache), QStringLiteral("DSC_3.jpg"));
  // Names from cameras, cards and downloads never reach the markup as they stand.
  const QString hostile = writePhoto(dir.filePath(QStringLiteral("a\"b<script>#1?%.jpg")));
  EXPECT_EQ(PortfolioHtmlRenderer::webAsset(hostile, std::nullopt, assets, cache), QStringLiteral("abscript1_4.jpg"));
  const QString chinese = writePhoto(dir.filePath(QStringLiteral("西湖.jpg")));
  EXPECT_EQ(PortfolioHtmlRenderer::webAsset(chinese, std::nullopt, assets, cache), QStringLiteral("img_5.jpg"));
  EXPECT_EQ(QDir(assets).entryList(QDir::Files).size(), 5);
  EXPECT_EQ(QImage(QDir(assets).filePath(QStringLiteral("IMG_1234_2.jpg"))).size(), QSize(400, 225));
}

TEST(PortfolioHtml, LinesRulesAndEscaping) {
  const TextLine line{QStringLiteral("\"><script>alert(1)</script> & 山"), 12.5, 40, 9, 500, 0.9,
                      QStringLiteral("#1B1A17"), Align::center, FontFamily::songti};
  const QString html = PortfolioHtmlRenderer::renderTextLine(line);
  EXPECT_TRUE(html.contains(QStringLiteral("font-weight:400;letter-spacing:0.100em;")));
  EXPECT_TRUE(html.contains(QStringLiteral("left:12.5mm;top:40.0mm;")));
  EXPECT_TRUE(html.contains(QStringLiteral("font-size:9.0pt;")));
  EXPECT_TRUE(html.contains(QStringLiteral("text-align:center;line-height:1.3;")));
  EXPECT_TRUE(html.contains(QStringLiteral("&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt; &amp; 山</div>")));
  EXPECT_FALSE(html.contains(QStringLiteral("<script")));
  EXPECT_EQ(PortfolioHtmlRenderer::rounded(169.99951, 3), 170.0);

  QTemporaryDir dir;
  PortfolioBookSpec spec = BookFixtures::book(2, LayoutDirection::whitespace);
  PortfolioPage page;
  page.index = 3;
  page.kind = PageKind::colophon;
  page.background = BackgroundSpec::solid(QStringLiteral("#F5F1E8"));
  page.elements.push_back(PageElement::rule({20, 40}, {190, 40}, 0.5, QStringLiteral("#D8D0C2")));
  PortfolioHtmlRenderer::AssetCache cache;
  const QString section = PortfolioHtmlRenderer(spec).renderPage(page, dir.path(), 14, cache);
  EXPECT_TRUE(section.startsWith(QStringLiteral("<section class=\"page\" data-index=\"3\">\n")));
  EXPECT_TRUE(section.contains(QStringLiteral(
      "<div class=\"rule\" style=\"left:20.0mm;top:40.0mm;width:170.0mm;height:0.0mm;background:#D8D0C2;"
      "border-top:0.5pt solid #D8D0C2\"></div>")));
  EXPECT_TRUE(section.contains(QStringLiteral("<line x1=\"221.0\" y1=\"8.0\" x2=\"225.0\" y2=\"8.0\"/>")));

  spec.direction = LayoutDirection::cinematic;
  page.kind = PageKind::plate;
  EXPECT_TRUE(PortfolioHtmlRenderer(spec).renderPage(page, dir.path(), 14, cache)
                  .contains(QStringLiteral("left:5.0mm;top:219.0mm;width:216.0mm;height:52.0mm;")));
  page.kind = PageKind::divider;
  EXPECT_TRUE(PortfolioHtmlRenderer(spec).renderPage(page, dir.path(), 14, cache).contains(QStringLiteral("height:62.0mm;")));
}

TEST(PortfolioHtml, WholePreview) {
  QTemporaryDir dir;
  PortfolioBookSpec spec = BookFixtures::book(4, LayoutDirection::whitespace, {240, 240, 3, 300});
  spec.title = QStringLiteral("光 & <影> \"集\"");
  for (PortfolioWork& w : spec.works) {
    w.path = writePhoto(dir.filePath(QStringLiteral("p%1.jpg").arg(w.order)));
    w.id = w.path;
  }
  spec.works[2].path = dir.filePath(QStringLiteral("gone\".jpg"));
  const auto pages = PortfolioLayout::makePages(spec);
  const QString preview = dir.filePath(QStringLiteral("preview"));
  int reported = 0;
  ASSERT_FALSE(PortfolioHtmlRenderer(spec).render(pages, preview, [&](int, int) { return ++reported > 0; }));
  EXPECT_EQ(reported, static_cast<int>(pages.size()));
  const QString html = BookFixtures::readText(QDir(preview).filePath(QStringLiteral("index.html")));
  EXPECT_TRUE(html.startsWith(QStringLiteral("<!doctype html>\n<html lang=\"zh-Hans\">\n<head>\n")));
  EXPECT_TRUE(html.contains(QStringLiteral("<title>光 &amp; &lt;影&gt; &quot;集&quot; · Orvane Portfolio</title>")));
  EXPECT_TRUE(html.contains(QStringLiteral("<span class=\"title\">光 &amp; &lt;影&gt; &quot;集&quot;</span>")));
  EXPECT_TRUE(html.contains(QStringLiteral("<span id=\"pageno\">01 / %1</span>").arg(pages.size())));
  EXPECT_TRUE(html.contains(QStringLiteral("@page { size: 256.0mm 256.0mm; margin: 0; }")));
  EXPECT_TRUE(html.contains(QStringLiteral("viewBox=\"0 0 256.0 256.0\"")));
  int images = 0;
  for (const PortfolioPage& p : pages) {
    for (const PageElement& e : p.elements) images += e.kind == PageElement::Kind::image;
  }
  EXPECT_EQ(html.count(QStringLiteral("class=\"plate\"")), images);
  EXPECT_TRUE(html.contains(QStringLiteral("src=\"assets/missing.jpg\"")));
  EXPECT_FALSE(html.contains(QStringLiteral("gone\"")));

  // A cancel from the progress stops before index.html is written.
  const QString cancelled = dir.filePath(QStringLiteral("cancelled"));
  EXPECT_EQ(PortfolioHtmlRenderer(spec).render(pages, cancelled, [](int done, int) { return done < 2; }).value_or(QString()),
            QStringLiteral("任务已取消"));
  EXPECT_FALSE(QFile::exists(QDir(cancelled).filePath(QStringLiteral("index.html"))));
}

// The preview as a reader's browser shows it: every page there, every photo and derived
// background loaded, the page counter running, the cover's photo on screen.
TEST(PortfolioHtml, PreviewOpensInABrowser) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
      << "chromium is missing: scripts/setup installs it";
  QTemporaryDir dir;
  const PortfolioBookSpec spec = BookFixtures::bookWithPhotos(dir.path(), 6, LayoutDirection::cinematic);
  QDir().mkpath(dir.filePath(QStringLiteral("Portfolios")));
  std::atomic<bool> cancelled{false};
  const ExportStatus end =
      PortfolioExportRun(spec, dir.filePath(QStringLiteral("Portfolios")), QDateTime::currentDateTime())
          .run(cancelled, {});
  ASSERT_EQ(end.phase, ExportStatus::Phase::done) << end.message.toStdString();
  const QString preview = QDir(end.folder).filePath(QStringLiteral("preview"));
  const QString html = BookFixtures::readText(QDir(preview).filePath(QStringLiteral("index.html")));
  const int pages = static_cast<int>(html.count(QStringLiteral("<section class=\"page\"")));
  ASSERT_GT(pages, 10);
  ASSERT_TRUE(html.contains(QStringLiteral("class=\"page-bg\" src=\"assets/bg_p")))
      << "derived backgrounds in the preview";

  // A page beside the preview reads the preview's document once it has loaded.
  const QString check = QDir(preview).filePath(QStringLiteral("check.html"));
  QFile checkFile(check);
  ASSERT_TRUE(checkFile.open(QIODevice::WriteOnly));
  checkFile.write(R"(<!doctype html><body><iframe id="book" src="index.html" style="width:1000px;height:800px"></iframe>
<script>
document.getElementById('book').onload = () => {
  const d = document.getElementById('book').contentDocument;
  const images = [...d.images];
  document.body.setAttribute('data-seen', JSON.stringify({
    pages: d.querySelectorAll('section.page').length,
    images: images.length,
    broken: images.filter(i => !i.complete || i.naturalWidth === 0).map(i => i.getAttribute('src')),
    pageno: d.getElementById('pageno').textContent}));
};
</script></body>)");
  checkFile.close();
  // The DOM is dumped once the page has loaded, and its load waits for the frame's images.
  const QByteArray dom =
      chromium({QStringLiteral("--allow-file-access-from-files"), QStringLiteral("--dump-dom")}, check);
  const QRegularExpressionMatch seen =
      QRegularExpression(QStringLiteral("data-seen=\"([^\"]*)\"")).match(QString::fromUtf8(dom));
  ASSERT_TRUE(seen.hasMatch()) << dom.left(2000).toStdString();
  const QJsonObject result =
      QJsonDocument::fromJson(seen.captured(1).replace(QStringLiteral("&quot;"), QStringLiteral("\"")).toUtf8())
          .object();
  EXPECT_EQ(result.value("pages").toInt(), pages);
  EXPECT_GT(result.value("images").toInt(), pages / 2);
  EXPECT_TRUE(result.value("broken").toArray().isEmpty()) << QJsonDocument(result).toJson().toStdString();
  EXPECT_EQ(result.value("pageno").toString(), QStringLiteral("01 / %1").arg(pages)) << "the page counter ran";

  // The first page on screen: the cover's photo fills it (the toolbar above, the deck's margin).
  const QString shot = dir.filePath(QStringLiteral("shot.png"));
  chromium({QStringLiteral("--window-size=1000,900"), QStringLiteral("--screenshot=") + shot},
           QDir(preview).filePath(QStringLiteral("index.html")));
  const QImage screen(shot);
  ASSERT_FALSE(screen.isNull());
  const QColor cover = QColor::fromHsv(0, 120, 200);
  const QColor shown = screen.pixelColor(screen.width() / 2, 300);
  EXPECT_NEAR(shown.red(), cover.red(), 16);
  EXPECT_NEAR(shown.green(), cover.green(), 16);
  EXPECT_NEAR(shown.blue(), cover.blue(), 16);
}
