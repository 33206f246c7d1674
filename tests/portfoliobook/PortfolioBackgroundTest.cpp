/*
 * Checks the backgrounds derived from photos, from the palette and the final pass up to a whole
 * book and the ink of the text laid over them. Pictures are made in memory or written to a
 * temporary folder, so the tests need no files of their own. The engine's calls return either a
 * result or an error text in a variant, and the tests look at which one it is before reading it.
 * prepareDerivedBackgrounds differs: it returns something only if the step as a whole failed, and
 * notes a single bad photo on its page.
 */
#include "BookFixtures.h"

#include "portfoliobook/LayoutFrame.h"
#include "portfoliobook/PortfolioBackgroundEngine.h"
#include "portfoliobook/PortfolioLayoutEngine.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <variant>

#include <gtest/gtest.h>

namespace BG = PortfolioBackgroundEngine;

namespace {

// The file is a JPEG, so colours read back from it are only close to those painted here, and
// checks on them need a tolerance.
QString photo(const QString& path, const QColor& color, int w = 600, int h = 400) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(color);
  // A warmer band at the top, so edges and regions differ.
  for (int y = 0; y < h / 5; ++y) {
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(220, 140, 60));
  }
  image.save(path, "JPEG", 95);
  return path;
}

// The final pass's picture; a failure fails the test.
QImage pass(const QImage& rendered, BackgroundMode mode, double intensity, const BG::RGB& base) {
  const auto out = BG::postProcess(rendered, mode, intensity, base);
  if (const QString* error = std::get_if<QString>(&out)) {
    // A fatal assertion can only be used in a function that returns void, so this adds a failure
    // and returns a null image for the caller to go on with.
    ADD_FAILURE() << error->toStdString();
    return {};
  }
  return std::get<QImage>(out);
}

// The process's address space now, in bytes.
rlim_t addressSpace() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  // The first field of statm is the total size in memory pages, hence the multiplication by the
  // page size. An unreadable file gives 0, which the caller rejects.
  return rlim_t(statm.readAll().split(' ').value(0).toULongLong()) * rlim_t(sysconf(_SC_PAGESIZE));
}

}  // namespace

TEST(PortfolioBackground, BlackStaysAtTheLuminanceFloorAndTheGrainIsFixed) {
  QImage black(64, 64, QImage::Format_RGB32);
  black.fill(Qt::black);
  const QImage out = pass(black, BackgroundMode::colorField, 1.0, {0, 0, 0});
  for (const QPoint at : {QPoint(0, 0), QPoint(31, 17), QPoint(63, 63)}) {
    // Black on a black base is lifted to 21 in each channel, and the grain must not show at these
    // points.
    EXPECT_EQ(out.pixelColor(at), QColor(21, 21, 21)) << at.x() << "," << at.y();
  }
  QImage grey(32, 32, QImage::Format_RGB32);
  grey.fill(QColor(128, 128, 128));
  const QImage a = pass(grey, BackgroundMode::textureField, 0.4, {0.5, 0.4, 0.3});
  const QImage b = pass(grey, BackgroundMode::textureField, 0.4, {0.5, 0.4, 0.3});
  // Two runs must agree pixel for pixel, so the grain cannot come from a generator that is seeded
  // anew each time.
  EXPECT_EQ(a, b);
  EXPECT_LT(a.pixelColor(5, 0).red(), a.pixelColor(5, 1).red() + 3) << "every fourth row is a little darker";
  // Intensity beyond 1 is clamped: the same picture as at 1.
  EXPECT_EQ(pass(grey, BackgroundMode::colorField, 1.7, {0, 0, 1}),
            pass(grey, BackgroundMode::colorField, 1.0, {0, 0, 1}));
}

// A final pass with no room left for its output buffer names that step.
TEST(PortfolioBackground, AFinalPassWithoutRoomForItsBufferSaysSo) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps address space of its own";
#endif
  // Already in the pass's own format: read without a copy, so the buffer is the one allocation.
  QImage rendered(4096, 4096, QImage::Format_RGBA8888_Premultiplied);
  ASSERT_FALSE(rendered.isNull());
  rendered.fill(Qt::gray);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
  // Measured after the picture is allocated, so its 64 MB are already counted and the new limit
  // leaves 16 MB beyond them. The output buffer needs 4096 · 4096 · 4 bytes, another 64 MB, and
  // cannot fit.
  const rlim_t used = addressSpace();
  ASSERT_GT(used, rlim_t(0));
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again without special rights.
  rlimit tight = before;
  tight.rlim_cur = used + rlim_t(16) * 1024 * 1024;  // room for small things, not for 64 MB
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  const auto out = BG::postProcess(rendered, BackgroundMode::colorField, 0.5, {0.2, 0.3, 0.4});
  // Restore the limit before any check: a failing assertion leaves the test at once, and later
  // tests would then run short of memory.
  setrlimit(RLIMIT_AS, &before);
  ASSERT_TRUE(std::holds_alternative<QString>(out));
  EXPECT_EQ(std::get<QString>(out), "背景渲染失败：postProcess.context");
}

TEST(PortfolioBackground, PaletteOfTwentyFourRegions) {
  // One colour per region: 24 greys from dark to light, and one saturated red region.
  QImage image(60, 40, QImage::Format_RGB32);
  // The regions are four rows of six, counted row by row. Their greys rise in steps of 10, so each
  // region can be recognised by its value, and the last one is red in place of its grey.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 6; ++c) {
      const int i = r * 6 + c;
      const QColor color = i == 23 ? QColor(255, 0, 0) : QColor(i * 10, i * 10, i * 10);
      for (int y = r * 10; y < r * 10 + 10; ++y) {
        for (int x = c * 10; x < c * 10 + 10; ++x) image.setPixelColor(x, y, color);
      }
    }
  }
  const std::vector<BG::RGB> regions = BG::regionColors(image);
  ASSERT_EQ(regions.size(), 24u);
  // Region 5 is the last of the first row, with grey 5 · 10 = 50.
  EXPECT_NEAR(regions[5][0], 50 / 255.0, 1e-9);
  const BG::Palette palette = BG::computePalette(image);
  // The darkest six are the whole first row, and their mean is 150 / 6 = 25.
  EXPECT_NEAR(palette.deep[1], (0 + 10 + 20 + 30 + 40 + 50) / 6.0 / 255.0, 1e-9) << "the six darkest";
  // Red comes first. The greys all have no colour and tie, so the first four in region order
  // follow, which gives a red channel of (255 + 60) / 5 = 63. A sort that did not keep the order
  // of ties could pick other greys.
  EXPECT_NEAR(palette.accent[0], (255 + 0 + 10 + 20 + 30) / 5.0 / 255.0, 1e-9) << "the five most colourful, ties in order";
  EXPECT_GT(palette.secondary[1], palette.deep[1]);
}

TEST(PortfolioBackground, RenderSizesAndRefusals) {
  QTemporaryDir dir;
  const QString source = photo(dir.filePath(QStringLiteral("p.jpg")), QColor(40, 90, 120));
  const auto a4 = BG::render(source, BackgroundMode::colorField, {210, 297}, 3, 240,
                             dir.filePath(QStringLiteral("a4.jpg")), 0.72);
  ASSERT_TRUE(std::holds_alternative<BG::Asset>(a4)) << std::get<QString>(a4).toStdString();
  // The bleed is added on both sides before the conversion: 216 / 25.4 · 240 = 2040.9 becomes
  // 2041, and 303 mm becomes 2863.
  EXPECT_EQ(QImage(dir.filePath(QStringLiteral("a4.jpg"))).size(), QSize(2041, 2863));

  struct Case {
    MMSize size;
    int dpi;
    const char* error;  // "" when it renders
  };
  // A side must reach 64 pixels after rounding: at 240 dpi 6.7 mm gives 63 and is refused, while
  // 6.8 mm gives 64 and is accepted. Sizes and resolutions of zero are refused with a message of
  // their own.
  for (const Case& c : {Case{{5, 5}, 240, "尺寸参数无效：输出尺寸过小：47×47"}, Case{{6.7, 20}, 240, "尺寸参数无效：输出尺寸过小：63×189"},
                        Case{{6.8, 20}, 240, ""}, Case{{0, 20}, 240, "尺寸参数无效：页面尺寸和 dpi 必须为正数"},
                        Case{{20, 20}, 0, "尺寸参数无效：页面尺寸和 dpi 必须为正数"}}) {
    const auto made = BG::render(source, BackgroundMode::textureField, c.size, 0, c.dpi, dir.filePath(QStringLiteral("x.jpg")), 0.5);
    const QString error = std::holds_alternative<QString>(made) ? std::get<QString>(made) : QString();
    EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.size.width;
  }
  // The same photo and settings give the same pixels, in every mode.
  for (BackgroundMode mode : {BackgroundMode::colorField, BackgroundMode::edgeExtension, BackgroundMode::textureField}) {
    const QString one = dir.filePath(QStringLiteral("one.jpg"));
    const QString two = dir.filePath(QStringLiteral("two.jpg"));
    ASSERT_TRUE(std::holds_alternative<BG::Asset>(BG::render(source, mode, {60, 80}, 3, 150, one, 0.5)));
    ASSERT_TRUE(std::holds_alternative<BG::Asset>(BG::render(source, mode, {60, 80}, 3, 150, two, 0.5)));
    EXPECT_EQ(QImage(one), QImage(two)) << rawValue(mode).toStdString();
  }
}

// What cannot be read, decoded or written is named: the photo, an empty picture, the stage.
TEST(PortfolioBackground, RefusalsNameWhatFailed) {
  QTemporaryDir dir;
  const QString source = photo(dir.filePath(QStringLiteral("p.jpg")), QColor(40, 90, 120));
  const QString missing = dir.filePath(QStringLiteral("gone.jpg"));
  const QString garbage = dir.filePath(QStringLiteral("notes.jpg"));
  QFile text(garbage);
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a photo");
  text.close();
  // A folder already has the name of the output file, so the photo loads and renders and only the
  // writing can fail.
  const QString aFolder = dir.filePath(QStringLiteral("folder.jpg"));
  ASSERT_TRUE(QDir().mkpath(aFolder));
  struct Case {
    QString photo;
    QString out;
    QString error;
  };
  // A missing file and a file that opens but holds no picture get different messages, although
  // both names end in .jpg.
  for (const Case& c : {Case{missing, dir.filePath(QStringLiteral("a.jpg")), QStringLiteral("无法打开照片：") + missing},
                        Case{garbage, dir.filePath(QStringLiteral("b.jpg")), QStringLiteral("照片解码后为空")},
                        Case{source, aFolder, QStringLiteral("背景渲染失败：encode.destination")}}) {
    const auto made = BG::render(c.photo, BackgroundMode::colorField, {20, 20}, 0, 240, c.out, 0.5);
    ASSERT_TRUE(std::holds_alternative<QString>(made)) << c.out.toStdString();
    EXPECT_EQ(std::get<QString>(made), c.error);
  }

  // The palette of a photo at 192 pixels, or why not.
  const auto palette = BG::paletteForPhotoAt(source);
  ASSERT_TRUE(std::holds_alternative<BG::Palette>(palette));
  EXPECT_NEAR(std::get<BG::Palette>(palette).deep[2], 120 / 255.0, 0.03) << "the blue below the warm band";
  EXPECT_EQ(std::get<QString>(BG::paletteForPhotoAt(missing)), QStringLiteral("无法打开照片：") + missing);
  EXPECT_EQ(std::get<QString>(BG::paletteForPhotoAt(garbage)), QStringLiteral("照片解码后为空"));
  const auto small = BG::loadThumbnail(source, 192);
  ASSERT_TRUE(std::holds_alternative<QImage>(small));
  // The longer side becomes 192 and the other keeps the proportion: 400 · 192 / 600 = 128.
  EXPECT_EQ(std::get<QImage>(small).size(), QSize(192, 128));
}

TEST(PortfolioBackground, StepOnALaidOutBook) {
  QTemporaryDir dir;
  PortfolioBookSpec spec = BookFixtures::book(4, LayoutDirection::cinematic);
  spec.trim = {60, 80, 3, 300};
  const QString source = photo(dir.filePath(QStringLiteral("p.jpg")), QColor(30, 60, 40));
  for (PortfolioWork& w : spec.works) w.path = source;
  // Four works split into two and two, so the third is the one that B's divider takes its
  // background from. This line has to follow the loop, which would overwrite the path.
  spec.works[2].path = dir.filePath(QStringLiteral("gone.jpg"));  // opens section B
  std::vector<PortfolioPage> pages = PortfolioLayout::makePages(spec);
  const QString assets = dir.filePath(QStringLiteral("assets"));
  ASSERT_FALSE(BG::prepareDerivedBackgrounds(pages, spec, assets, 240));
  int derived = 0;
  for (const PortfolioPage& page : pages) {
    if (page.kind != PageKind::divider) continue;
    if (page.background.kind == BackgroundSpec::Kind::photoDerived) {
      ++derived;
      const QString file = QDir(assets).filePath(QStringLiteral("bg_p%1.jpg").arg(page.index));
      EXPECT_EQ(page.background, BackgroundSpec::photoDerived(file, source));
      // The trim of 60 × 80 with 3 mm of bleed is 66 × 86 mm, and 66 / 25.4 · 240 = 623.6 rounds
      // to 624, 86 mm to 813.
      EXPECT_EQ(QImage(file).size(), QSize(624, 813)) << "the bleed box at 240 dpi";
    } else {
      // A divider whose photo fails gets a solid colour and a defect giving the reason, so the
      // book can still be made.
      EXPECT_EQ(page.background, BackgroundSpec::solid(QStringLiteral("#121312")));
      EXPECT_EQ(page.defects.back(),
                QStringLiteral("背景派生失败：无法打开照片：") + dir.filePath(QStringLiteral("gone.jpg")));
    }
  }
  EXPECT_EQ(derived, 1) << "section A's divider; section B's photo is gone, and the step went on";
  EXPECT_FALSE(BG::prepareDerivedBackgrounds(pages, spec, assets, 240)) << "an existing folder is no error";

  // A photo the program cannot read is derived from its rendition.
  std::vector<PortfolioPage> again = PortfolioLayout::makePages(spec);
  // The last argument maps a work's own path to a readable picture used in its place. With it both
  // dividers get a derived background, though the path in the spec still leads nowhere.
  ASSERT_FALSE(BG::prepareDerivedBackgrounds(again, spec, dir.filePath(QStringLiteral("again")), 240,
                                             {{dir.filePath(QStringLiteral("gone.jpg")), source}}));
  for (const PortfolioPage& page : again) {
    if (page.kind == PageKind::divider) {
      EXPECT_EQ(page.background.kind, BackgroundSpec::Kind::photoDerived);
    }
  }

  QFile blocker(dir.filePath(QStringLiteral("file")));
  // Opening for writing creates the file. A folder cannot be made beneath a regular file, so here
  // the whole step reports an error.
  blocker.open(QIODevice::WriteOnly);
  EXPECT_TRUE(BG::prepareDerivedBackgrounds(pages, spec, dir.filePath(QStringLiteral("file/assets")), 240));
}

// Text over a derived background takes the light or dark ink wherever its own colour would
// not stand out; the frame direction's shade counts as part of what lies under it.
TEST(PortfolioBackground, TextStaysLegibleOverItsBackground) {
  const PortfolioBookSpec folio = BookFixtures::book(4, LayoutDirection::whitespace);
  const PortfolioTheme theme = PortfolioTheme::theme(LayoutDirection::whitespace);
  const MMRect bleed = folio.trim.bleedRect();
  QImage tone(48, 59, QImage::Format_RGB32);
  tone.fill(QColor(40, 40, 45));  // a dark field
  // The small picture stands for the whole bleed box of 216 × 266 mm, so one of its 59 rows covers
  // about 4.5 mm. Ten light rows reach from y 5 down to about y 50.
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 48; ++x) tone.setPixelColor(x, y, QColor(235, 230, 220));  // light across the top
  }
  PortfolioPage page;
  page.kind = PageKind::divider;
  page.elements = {PortfolioLayout::makeLine({20, 150, 100, 8}, QStringLiteral("II"), FontFamily::songti, 400, 26, 0,
                                             theme.ink, Align::left, 1.3),
                   PortfolioLayout::makeLine({20, bleed.y + 4, 100, 6}, QStringLiteral("CHAPTER 02"), FontFamily::latin,
                                             400, 9, 0, theme.sub, Align::left, 1.3),
                   PageElement::rule({20, 170}, {40, 170}, 0.25, theme.mainRule)};
  BG::keepLegible(page, folio, tone);
  EXPECT_EQ(page.elements[0].lines[0].colorHex, QStringLiteral("#F2EFE9")) << "dark ink over the dark field";
  EXPECT_EQ(page.elements[1].lines[0].colorHex, theme.sub) << "grey over the light top stands out as it is";
  EXPECT_EQ(page.elements[2].colorHex, QStringLiteral("#F2EFE9"));

  // Light text on a frame plate: over a light field it turns dark, unless the shade runs under it.
  PortfolioBookSpec frame = folio;
  frame.direction = LayoutDirection::cinematic;
  QImage light(48, 59, QImage::Format_RGB32);
  light.fill(QColor(230, 228, 220));
  PortfolioPage plate;
  plate.kind = PageKind::plate;
  plate.elements = {
      PortfolioLayout::makeLine({24, 40, 100, 6}, QStringLiteral("05 / 24"), FontFamily::latin, 400, 8, 0,
                                QStringLiteral("#F2EFE9"), Align::left, 1.3),
      PortfolioLayout::makeLine({24, bleed.maxY() - 8, 100, 6}, QStringLiteral("No. 05"), FontFamily::sans, 400, 13, 0,
                                QStringLiteral("#F2EFE9"), Align::left, 1.3)};
  BG::keepLegible(plate, frame, light);
  // Both lines start out in the light ink over the same light field. The upper one at y 40 has no
  // shade under it and turns dark; the lower one, 8 mm above the foot of the bleed box, stands out
  // against the shade. Leaving the shade out of the calculation would turn that one dark as well.
  EXPECT_EQ(plate.elements[0].lines[0].colorHex, QStringLiteral("#1B1A17"));
  EXPECT_EQ(plate.elements[1].lines[0].colorHex, QStringLiteral("#F2EFE9")) << "in the shade at the foot";
}
