/*
 * Checks the parts that page layouts are put together from: fonts, text measuring, wrapping, line
 * placement, photo crops, captions and page number boxes. Text is measured in points with the
 * fonts found on the machine, while boxes and line positions are in millimetres, with kMMToPt
 * between the two. Several expectations are therefore computed with the same measuring function or
 * given a tolerance instead of a fixed width. Wrapping and alignment both depend on measured
 * widths, so when the tracking test fails, look there before the tests that follow it.
 */
#include "BookFixtures.h"

#include "portfoliobook/LayoutFrame.h"
#include "portfoliobook/PortfolioFontResolver.h"

#include <gtest/gtest.h>

using namespace PortfolioLayout;
namespace Fonts = PortfolioFontResolver;

TEST(LayoutFrame, FontNamesAndStacks) {
  // The sans family changes to its semibold face at exactly 600. The songti and latin names stay
  // regular even at 700 and 600.
  EXPECT_EQ(Fonts::postScriptName(FontFamily::sans, 599), QStringLiteral("PingFangSC-Regular"));
  EXPECT_EQ(Fonts::postScriptName(FontFamily::sans, 600), QStringLiteral("PingFangSC-Semibold"));
  EXPECT_EQ(Fonts::postScriptName(FontFamily::songti, 700), QStringLiteral("STSongti-SC-Regular"));
  EXPECT_EQ(Fonts::postScriptName(FontFamily::latin, 600), QStringLiteral("AvenirNext-Regular"));
  EXPECT_EQ(Fonts::fallbackName(), QStringLiteral("STHeiti"));
  EXPECT_EQ(Fonts::cssStack(FontFamily::sans), QStringLiteral("'PingFang SC', 'Hiragino Sans GB', 'STHeiti', sans-serif"));
  // Whatever fonts the machine has, the lookup must come back with a family name.
  EXPECT_FALSE(Fonts::installedFamily(FontFamily::songti).isEmpty());
}

TEST(LayoutFrame, TrackingAddsPerCharacterOnTopOfTheRun) {
  EXPECT_EQ(Fonts::font(FontFamily::latin, 400, 10, 0).letterSpacing(), 0.0);
  EXPECT_NEAR(Fonts::font(FontFamily::latin, 400, 10, 2).letterSpacing(), 0.2, 1.0 / 64);  // Qt keeps 1/64 pt
  const QFont plain = Fonts::font(FontFamily::latin, 400, 10, 0);
  const QFont spaced = Fonts::font(FontFamily::latin, 400, 10, 2);
  const QString text = QStringLiteral("Orvane");
  const double base = Fonts::measureWidth(text, plain, 0);
  EXPECT_GT(base, 10);
  // Tracking enters twice. At 10 pt a tracking of 2 gives the font a letter spacing of 0.2 pt, and
  // measureWidth adds a further 2 pt for each character. The six letters thus gain 6 · 0.2 + 6 · 2
  // = 13.2 pt over the plain run.
  EXPECT_NEAR(Fonts::measureWidth(text, spaced, 2), base + 6 * 0.2 + 6 * 2, 0.05);
  // Empty text has no characters to add tracking to, so its width is exactly 0; right alignment
  // below depends on that.
  EXPECT_EQ(Fonts::measureWidth(QString(), spaced, 2), 0.0);
  // A flag and a family emoji are one character each.
  EXPECT_EQ(Fonts::characterCount(QStringLiteral("🇨🇳👨‍👩‍👧a")), 3);
  // Chinese advances a full em at 10 pt.
  EXPECT_NEAR(Fonts::measureWidth(QStringLiteral("山水"), Fonts::font(FontFamily::sans, 400, 10), 0), 20, 0.5);
}

TEST(LayoutFrame, WrappingRules) {
  EXPECT_TRUE(Fonts::wrapText(QString(), FontFamily::songti, 400, 10, 0.1, 96).isEmpty());
  struct Case {
    QString text;
    FontFamily family;
    double widthMM;
  };
  const Case cases[] = {
      {QStringLiteral("溪水从林间绕过卵石，光斑落在水面上。这一组照片从河畔的开阔地走到林下的暗光里。"), FontFamily::songti, 40},
      {QStringLiteral("The river bends around the stones and the light falls on the water"), FontFamily::latin, 30},
      {QStringLiteral("Averyveryverylongwordwithoutanybreakopportunityatall"), FontFamily::latin, 20},
      {QStringLiteral("中文 mixed with English words 与标点。"), FontFamily::sans, 25},
      {QStringLiteral("山"), FontFamily::songti, 1},
  };
  for (const Case& c : cases) {
    const QStringList lines = Fonts::wrapText(c.text, c.family, 400, 10, 0.5, c.widthMM);
    ASSERT_FALSE(lines.isEmpty());
    // Joining the lines with nothing between them must restore the text, so wrapping has to leave
    // the blanks at a break on one of the lines.
    EXPECT_EQ(lines.join(QString()), c.text) << "nothing is lost or added";
    const QFont font = Fonts::font(c.family, 400, 10, 0.5);
    for (const QString& line : lines) {
      // A line of one character may be wider than the box, as it cannot be split further; the 1 mm
      // case needs this. Longer lines get half a point of slack for rounding in the measurement.
      if (Fonts::characterCount(line) > 1) {
        EXPECT_LE(Fonts::measureWidth(line, font, 0.5), mmToPt(c.widthMM) + 0.5) << line.toStdString();
      }
    }
    // The texts set 20 mm wide or more are all too long for one line. The long latin word has no
    // break of its own, so it has to be split inside the word.
    if (c.widthMM >= 20) {
      EXPECT_GT(lines.size(), 1) << c.text.toStdString();
    }
  }
  // Between Chinese characters every position may break: a line ends right before its overflow.
  const QStringList chinese = Fonts::wrapText(QStringLiteral("一二三四五六七八九十"), FontFamily::sans, 400, 10, 0, 36 / kMMToPt);
  // The width is given as 36 pt turned into millimetres. Characters advance 10 pt each, so three
  // take 30 pt and a fourth would need 40.
  EXPECT_EQ(chinese.first().size(), 3);
}

TEST(LayoutFrame, PlacingLinesByAlignment) {
  const MMRect box{20, 30, 40, 10};
  const QString wide = QStringLiteral("A line far wider than its little box of forty millimetres");
  const PageElement centred = makeText(box, {wide, QStringLiteral("ab")}, FontFamily::latin, 400, 12, 0.5,
                                       QStringLiteral("#111111"), Align::center, 1.3);
  ASSERT_EQ(centred.lines.size(), 2u);
  // Centring never starts a line left of its box: the wide line is held at the box's edge, while
  // the short one is moved in from it.
  EXPECT_EQ(centred.lines[0].xMM, box.x);
  EXPECT_GT(centred.lines[1].xMM, box.x + 10);
  // The second line lies one line height lower: 12 pt · 1.3 = 15.6 pt, about 5.5 mm, which puts it
  // near y 35.5.
  EXPECT_NEAR(centred.lines[1].yMM, 30 + 12 * 1.3 / 2.834645669, 1e-9);
  // The element keeps the box it was given even when a line runs out of it, so the rectangle alone
  // does not tell whether the text fits.
  EXPECT_EQ(centred.rect, box);

  const PageElement right = makeText(box, {wide, QString()}, FontFamily::latin, 400, 12, 0.5, QStringLiteral("#111111"),
                                     Align::right, 1.3);
  // Right alignment has no such limit: the line ends at the box's right edge and an overlong one
  // starts left of the box.
  EXPECT_LT(right.lines[0].xMM, box.x);
  EXPECT_EQ(right.lines[1].xMM, box.maxX()) << "an empty line measures 0";
  const double w = Fonts::measureWidth(wide, Fonts::font(FontFamily::latin, 400, 12, 0.5), 0.5) / kMMToPt;
  EXPECT_NEAR(right.lines[0].xMM, box.maxX() - w, 1e-9);
}

TEST(LayoutFrame, CropFill) {
  struct Case {
    int sw, sh;
    double tw, th;
    std::optional<MMRect> crop;
  };
  // Crops are fractions of the photo, centred on the side that gets cut. For a square, 4000 × 3000
  // keeps 3000 / 4000 = 0.75 of the width and starts at (1 - 0.75) / 2 = 0.125. For 2:1, 3000 ×
  // 4000 keeps 1500 / 4000 = 0.375 of the height. A zero or NaN size gives no crop, not a division
  // by zero.
  const Case cases[] = {
      {4000, 3000, 100, 100, MMRect{0.125, 0, 0.75, 1}},
      {3000, 4000, 200, 100, MMRect{0, 0.3125, 1, 0.375}},
      {0, 3000, 100, 100, std::nullopt},
      {4000, 0, 100, 100, std::nullopt},
      {4000, 3000, 0, 100, std::nullopt},
      {4000, 3000, std::nan(""), 100, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto crop = cropFill(c.sw, c.sh, c.tw, c.th);
    ASSERT_EQ(crop.has_value(), c.crop.has_value()) << c.sw << "x" << c.sh;
    if (!crop) continue;
    EXPECT_NEAR(crop->x, c.crop->x, 1e-12);
    EXPECT_NEAR(crop->y, c.crop->y, 1e-12);
    EXPECT_NEAR(crop->width, c.crop->width, 1e-12);
    EXPECT_NEAR(crop->height, c.crop->height, 1e-12);
  }
  // A 1 × 4000 strip still yields a proper unit rectangle.
  const auto strip = cropFill(1, 4000, 112, 168);
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->width, 1.0);
  // The target ratio leaves about 1.5 of the 4000 rows, a tiny fraction that must not become 0, as
  // an empty crop would show nothing.
  EXPECT_GT(strip->height, 0.0);
}

TEST(LayoutFrame, CaptionLines) {
  PortfolioWork bare = BookFixtures::work(7);
  bare.id = QStringLiteral("w7");
  bare.captureISO.reset();
  bare.focalMM.reset();
  bare.aperture.reset();
  bare.iso.reset();
  bare.place.reset();
  auto strings = [](const PortfolioWork& w) {
    QStringList out;
    for (const TextLineSpec& l : captionLines(w, 7, FontFamily::songti)) out << l.string;
    return out;
  };
  // With no exposure data, place or date, the second and third lines are dropped completely; the
  // number and id remain.
  EXPECT_EQ(strings(bare), QStringList{QStringLiteral("No. 07 · w7")});

  PortfolioWork full = bare;
  full.focalMM = 35.5;
  full.aperture = 2;
  full.iso = 400;
  full.captureISO = QStringLiteral("2024-08-03T07:41:09");
  // An empty place is still a place, unlike the reset one above, so the separator stays in front
  // of the date. The focal length is rounded to whole millimetres and the aperture keeps one
  // decimal.
  full.place = QString();
  EXPECT_EQ(strings(full), (QStringList{QStringLiteral("No. 07 · w7"), QStringLiteral("36mm · f/2.0 · ISO 400 · 07:41:09"),
                                        QStringLiteral(" · 2024.08.03")}));

  EXPECT_EQ(timeString(QStringLiteral("2024-08-03")), std::nullopt);
  EXPECT_EQ(dateCompact(QStringLiteral("2024-08-03")), QStringLiteral("2024.08.03"));
  EXPECT_EQ(timeString(QStringLiteral("2024-08-03T07:41:09Z")), QStringLiteral("7:41:09Z"));
  EXPECT_EQ(dateCompact(std::nullopt), std::nullopt);

  const PortfolioTheme theme = PortfolioTheme::theme(LayoutDirection::whitespace);
  const PageElement caption = makeCaptionElement(full, 7, {10, 20, 50, 18}, theme, FontFamily::songti);
  ASSERT_EQ(caption.lines.size(), 3u);
  EXPECT_EQ(caption.lines[0].yMM, 20);
  // Each line moves the next one down by its own size times 1.7: 8 pt gives 13.6 pt or 4.80 mm,
  // and 7.5 pt gives 12.75 pt or 4.50 mm. The lines therefore sit at about 20, 24.80 and 29.30.
  EXPECT_NEAR(caption.lines[1].yMM, 20 + 8 * 1.7 / kMMToPt, 1e-9);
  EXPECT_NEAR(caption.lines[2].yMM, caption.lines[1].yMM + 7.5 * 1.7 / kMMToPt, 1e-9);
  EXPECT_EQ(caption.lines[2].colorHex, theme.sub);
  EXPECT_EQ(caption.lines[0].family, FontFamily::songti);
  EXPECT_EQ(caption.lines[1].family, FontFamily::latin);
}

TEST(LayoutFrame, PageNumberBoxes) {
  // On this trim the trimmed page runs from 8 to 218 across and from 8 to 305 down. The frame
  // number ends 16 mm inside the right edge (202), the folio number 24 mm (194) and the grid
  // number 20 mm (198).
  const PortfolioBookSpec spec = BookFixtures::book(1, LayoutDirection::whitespace, {210, 297, 3, 300});
  EXPECT_EQ(pageNumberElement(3, QStringLiteral("frame"), PortfolioTheme::theme(LayoutDirection::cinematic), spec).rect,
            (MMRect{172, 24, 30, 6}));
  EXPECT_EQ(pageNumberElement(3, QStringLiteral("folio"), PortfolioTheme::theme(LayoutDirection::whitespace), spec).rect,
            (MMRect{174, 289, 20, 6}));
  EXPECT_EQ(pageNumberElement(3, QStringLiteral("grid"), PortfolioTheme::theme(LayoutDirection::editorial), spec).rect,
            (MMRect{168, 12, 30, 6}));
  const PageElement number =
      pageNumberElement(9, QStringLiteral("grid"), PortfolioTheme::theme(LayoutDirection::editorial), spec);
  EXPECT_EQ(number.number, 9);
  EXPECT_EQ(number.style, QStringLiteral("grid"));
  // The folio margins are 24 mm left, right and at the foot, and 28 mm at the top: 210 - 48 = 162
  // and 297 - 52 = 245. The refusal test for small trims quotes the same two sums.
  EXPECT_EQ(contentRect(spec, PortfolioTheme::theme(LayoutDirection::whitespace)), (MMRect{32, 36, 162, 245}));
}
