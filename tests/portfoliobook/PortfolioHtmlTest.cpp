#include "BookFixtures.h"

#include "portfoliobook/PortfolioHtmlRenderer.h"
#include "portfoliobook/PortfolioLayoutEngine.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString writePhoto(const QString& path, int w = 400, int h = 300) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  image.save(path, "JPEG");
  return path;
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
