/*
 * Checks the plain data beneath a portfolio book: millimetre geometry, colour and enum parsing,
 * and the JSON form of specs, pages and the whole book file. The spec tests start from an encoded
 * value, change one key and decode again, so a refusal points at that key. The file test pins the
 * written text as well, since key order, slash escaping and number format belong to the format.
 * The tests share no state and can run in any order.
 */
#include "BookFixtures.h"

#include "portfoliobook/PortfolioPage.h"

#include <gtest/gtest.h>

#include <cmath>

// The factor is the rounded 2.834645669 pt per mm, so 25.4 mm comes to 71.9999999926 pt and not
// 72. Computing it as 72 / 25.4 instead would move the converted coordinates slightly, and these
// checks would fail.
TEST(BookModel, UnitsUseTheStoredFactor) {
  EXPECT_NEAR(mmToPt(210), 595.27559049, 1e-8);
  EXPECT_NEAR(mmToPt(25.4), 71.9999999926, 1e-9);
  EXPECT_NE(mmToPt(25.4), 72.0);
}

// The sheet is the trim plus the bleed plus a 5 mm band on every side: 210 + 2·3 + 2·5 = 226 and
// 260 + 6 + 10 = 276. The bleed box therefore starts at 5 and the trim at 5 + 3 = 8. With no bleed
// the two rectangles coincide and only the band is left.
TEST(BookModel, TrimGeometry) {
  const PortfolioTrim a{210, 260, 3, 300};
  EXPECT_EQ(a.mediaMM(), (MMSize{226, 276}));
  EXPECT_EQ(a.bleedSizeMM(), (MMSize{216, 266}));
  EXPECT_EQ(a.trimOrigin(), (MMPoint{8, 8}));
  EXPECT_EQ(a.bleedOrigin(), (MMPoint{5, 5}));
  const PortfolioTrim b{240, 240, 0, 300};
  EXPECT_EQ(b.mediaMM(), (MMSize{250, 250}));
  EXPECT_EQ(b.trimOrigin(), (MMPoint{5, 5}));
  EXPECT_EQ(b.bleedRect(), b.trimRect());
}

TEST(BookModel, RectangleRules) {
  // A height of zero counts as a millionth of a millimetre, so the ratio is 10 / 0.000001 and
  // stays finite.
  EXPECT_DOUBLE_EQ((MMRect{0, 0, 10, 0}).aspect(), 10'000'000);
  const MMRect r{2, 3, 10, 20};
  // The far edges belong to the rectangle: 2 + 10 = 12 and 3 + 20 = 23 are still inside.
  EXPECT_TRUE(r.contains({12, 23}));
  EXPECT_FALSE(r.contains({12.01, 23}));
  struct Case {
    MMRect other;
    double tolerance;
    bool intersects;
  };
  // An overlap has to be strictly larger than the tolerance. The base ends at 10, so a start of
  // 9.5 overlaps by exactly 0.5 and does not count, while 9.4 overlaps by 0.6 and does.
  const MMRect base{0, 0, 10, 10};
  for (const Case& c : {Case{{10, 0, 5, 5}, 0.5, false}, Case{{9.5, 9.5, 5, 5}, 0.5, false},
                        Case{{9.4, 9.4, 5, 5}, 0.5, true}, Case{{10, 10, 5, 5}, 0, false},
                        Case{{9.4, 0, 5, 5}, 0.5, true}, Case{{9.6, 0, 5, 5}, 0.5, false}}) {
    EXPECT_EQ(base.intersects(c.other, c.tolerance), c.intersects) << c.other.x;
    EXPECT_EQ(c.other.intersects(base, c.tolerance), c.intersects) << "symmetric " << c.other.x;
  }
  EXPECT_EQ(base.united(base), base);
  EXPECT_EQ(base.united({20, 5, 5, 20}), (MMRect{0, 0, 25, 25}));
}

TEST(BookModel, ColourParsingNeverFails) {
  struct Case {
    const char* hex;
    double r, g, b;
  };
  // Three digits are doubled, so #abc reads as aabbcc. Of eight digits the first pair is dropped
  // and the opacity stays 1. Outer blanks, the # and a 0x prefix are skipped, and text that is no
  // number gives black.
  for (const Case& c : {Case{"#F5F1E8", 0.9608, 0.9451, 0.9098}, Case{"#abc", 0xaa / 255.0, 0xbb / 255.0, 0xcc / 255.0},
                        Case{"aabbcc", 0xaa / 255.0, 0xbb / 255.0, 0xcc / 255.0}, Case{"", 0, 0, 0},
                        Case{"xyz", 0, 0, 0}, Case{"#11223344", 0x22 / 255.0, 0x33 / 255.0, 0x44 / 255.0},
                        Case{"  #0x00FF00 ", 0, 1, 0}}) {
    const Rgba v = PortfolioColor::rgba(QString::fromUtf8(c.hex));
    EXPECT_NEAR(v.r, c.r, 1e-4) << c.hex;
    EXPECT_NEAR(v.g, c.g, 1e-4) << c.hex;
    EXPECT_NEAR(v.b, c.b, 1e-4) << c.hex;
    EXPECT_EQ(v.a, 1.0) << c.hex;
  }
}

TEST(BookModel, WorkOrientation) {
  struct Case {
    int w, h;
    const char* orientation;
  };
  // The square range takes in 1150 / 1000 = 1.15 and 870 / 1000 = 0.87. A zero height must still
  // get an answer: with some width it is landscape, and 0 × 0 is portrait.
  for (const Case& c : {Case{6000, 4000, "landscape"}, Case{4000, 6000, "portrait"}, Case{1150, 1000, "square"},
                        Case{870, 1000, "square"}, Case{5, 0, "landscape"}, Case{0, 0, "portrait"},
                        Case{1, 4000, "portrait"}, Case{4000, 1, "landscape"}}) {
    EXPECT_EQ(BookFixtures::work(0, c.w, c.h).orientation(), QString::fromLatin1(c.orientation)) << c.w << "x" << c.h;
  }
}

// The raw value is what the JSON holds and has to match in case too. Display name and style name
// are separate strings for the same direction: whitespace, for one, has the style folio.
TEST(BookModel, EnumsReadTheirExactRawValue) {
  EXPECT_EQ(fromRawValue<LayoutDirection>(QStringLiteral("cinematic")), LayoutDirection::cinematic);
  EXPECT_FALSE(fromRawValue<LayoutDirection>(QStringLiteral("Cinematic")));
  EXPECT_EQ(rawValue(PageKind::backcover), QStringLiteral("backcover"));
  EXPECT_EQ(displayName(LayoutDirection::editorial), QStringLiteral("Grid 辑"));
  EXPECT_EQ(styleName(LayoutDirection::whitespace), QStringLiteral("folio"));
}

TEST(BookModel, SpecClampsIntensityOnlyWhenMade) {
  auto made = [](double v) {
    return PortfolioBookSpec::make({}, {}, {}, {}, {}, {}, LayoutDirection::whitespace, BackgroundMode::colorField, v,
                                   {}, 12)
        .backgroundIntensity;
  };
  EXPECT_EQ(made(1.7), 1.0);
  EXPECT_EQ(made(-0.2), 0.0);
  // NaN compares false with both limits, so an ordinary clamp would let it through; make has to
  // turn it into 0.
  EXPECT_EQ(made(std::nan("")), 0.0);
  PortfolioBookSpec spec = BookFixtures::book(1, LayoutDirection::whitespace);
  // Setting the field goes round make, and decoding does not clamp either, so 1.7 survives the
  // round trip. Whoever uses the intensity has to limit it there, as the background's final pass
  // does.
  spec.backgroundIntensity = 1.7;
  const auto decoded = json::decode<PortfolioBookSpec>(json::encode(spec), json::Keys::Fields);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->backgroundIntensity, 1.7);
}

TEST(BookModel, SpecJsonIsStrict) {
  const PortfolioBookSpec spec = BookFixtures::book(2, LayoutDirection::cinematic);
  QJsonObject object = QJsonDocument::fromJson(json::encode(spec)).object();
  EXPECT_TRUE(json::decode<PortfolioBookSpec>(QJsonDocument(object).toJson(), json::Keys::Fields));

  // Each refused variant starts from a fresh copy of the object that has just decoded, so it
  // carries one fault only.
  QJsonObject noTarget = object;
  noTarget.remove(QStringLiteral("pageCountTarget"));
  EXPECT_FALSE(json::decode<PortfolioBookSpec>(QJsonDocument(noTarget).toJson(), json::Keys::Fields));
  QJsonObject capital = object;
  capital.insert(QStringLiteral("direction"), QStringLiteral("Cinematic"));
  EXPECT_FALSE(json::decode<PortfolioBookSpec>(QJsonDocument(capital).toJson(), json::Keys::Fields));

  QJsonArray works = object.value(QStringLiteral("works")).toArray();
  // QJson containers hand out copies: the changed work must go back into the array and the array
  // into the object, or the removal is lost.
  QJsonObject first = works[0].toObject();
  first.remove(QStringLiteral("lens"));
  works[0] = first;
  object.insert(QStringLiteral("works"), works);
  const auto noLens = json::decode<PortfolioBookSpec>(QJsonDocument(object).toJson(), json::Keys::Fields);
  ASSERT_TRUE(noLens);
  // A missing optional field decodes to no value, and encoding leaves its key out again.
  EXPECT_FALSE(noLens->works[0].lens);
  EXPECT_FALSE(json::encode(noLens->works[0]).contains("\"lens\""));
}

// The rule runs from right to left, so the bounds have to sort its ends: x 20, width 100 - 20 =
// 80. Its thickness is not counted, which leaves the height at 0.
TEST(BookModel, RuleBoundsSpanItsEnds) {
  EXPECT_EQ(PageElement::rule({100, 50}, {20, 50}, 0.25, QStringLiteral("#000000")).bounds(), (MMRect{20, 50, 80, 0}));
}

TEST(BookModel, PageJsonCasesAndFallbacks) {
  using json::Codec;
  auto element = [](const char* text) {
    PageElement e;
    const bool ok = Codec<PageElement>::decode(QJsonDocument::fromJson(text).object(), e, json::Keys::Fields);
    return ok ? std::optional<PageElement>(e) : std::nullopt;
  };
  const auto number = element(R"({"type":"folio","rect":{"x":1,"y":2,"width":3,"height":4},"number":7,"style":"grid"})");
  ASSERT_TRUE(number);
  // In JSON a page number has the type "folio" whatever its style is, here grid. Without its
  // number and style it is refused.
  EXPECT_EQ(number->kind, PageElement::Kind::pageNumber);
  EXPECT_EQ(number->number, 7);
  EXPECT_FALSE(element(R"({"type":"folio","rect":{"x":1,"y":2,"width":3,"height":4}})"));

  auto background = [](const char* text) {
    BackgroundSpec b;
    const bool ok = Codec<BackgroundSpec>::decode(QJsonDocument::fromJson(text).object(), b, json::Keys::Fields);
    return ok ? std::optional<BackgroundSpec>(b) : std::nullopt;
  };
  // An unknown type falls back to a solid colour if it has a hex. The known type photoDerived gets
  // no such fallback when its own fields are missing.
  const auto solid = background(R"({"type":"gradient","hex":"#101010"})");
  ASSERT_TRUE(solid);
  EXPECT_EQ(*solid, BackgroundSpec::solid(QStringLiteral("#101010")));
  EXPECT_FALSE(background(R"({"type":"photoDerived","hex":"#101010"})"));

  const PageElement whole = PageElement::image({1, 2, 3, 4}, QStringLiteral("/a.jpg"), std::nullopt);
  const QJsonObject encoded = Codec<PageElement>::encode(whole, json::Keys::Fields).toObject();
  EXPECT_FALSE(encoded.contains(QStringLiteral("crop")));
  PageElement back;
  ASSERT_TRUE(Codec<PageElement>::decode(encoded, back, json::Keys::Fields));
  EXPECT_EQ(back, whole);
  const PageElement cropped = PageElement::image({1, 2, 3, 4}, QStringLiteral("/a.jpg"), MMRect{0.1, 0, 0.8, 1});
  EXPECT_EQ(Codec<PageElement>::encode(cropped, json::Keys::Fields).toObject().value(QStringLiteral("crop")).toObject(),
            (QJsonObject{{"x", 0.1}, {"y", 0}, {"width", 0.8}, {"height", 1}}));

  // The defect list is written even when empty and is required on reading, so a page without the
  // key is refused.
  PortfolioPage page;
  QJsonObject pageJson = json::Codec<PortfolioPage>::encode(page, json::Keys::Fields).toObject();
  EXPECT_EQ(pageJson.value(QStringLiteral("defects")).toArray(), QJsonArray());
  pageJson.remove(QStringLiteral("defects"));
  EXPECT_FALSE(json::decode<PortfolioPage>(QJsonDocument(pageJson).toJson(), json::Keys::Fields));
}

TEST(BookModel, BookFileIsSortedEscapedAndRoundTrips) {
  // One page carries an image, a text, a rule and a page number, besides a derived background, a
  // crop and a defect, so the round trip below passes through all of these forms.
  BookExport book{BookFixtures::book(3, LayoutDirection::whitespace), {}, QStringLiteral("2025-03-01T08:15:30Z")};
  PortfolioPage page;
  page.index = 1;
  page.kind = PageKind::cover;
  page.background = BackgroundSpec::photoDerived(QStringLiteral("assets/bg_p1.jpg"), QStringLiteral("/p/a.jpg"));
  page.elements.push_back(PageElement::image({1, 2, 3, 4}, QStringLiteral("/p/a.jpg"), MMRect{0.125, 0, 0.75, 1}));
  TextLine line{QStringLiteral("标题"), 1.5, 2, 9, 600, 0.2, QStringLiteral("#112233"), Align::center, FontFamily::sans};
  page.elements.push_back(PageElement::text({0, 0, 10, 10}, {line}));
  page.elements.push_back(PageElement::rule({0, 1}, {2, 1}, 0.25, QStringLiteral("#D8D0C2")));
  page.elements.push_back(PageElement::pageNumber({1, 1, 20, 6}, 1, QStringLiteral("folio")));
  page.defects << QStringLiteral("缺页码：第 1 页");
  book.pages.push_back(page);

  const QByteArray text = BookFile::encode(book);
  EXPECT_FALSE(text.startsWith("\xEF\xBB\xBF"));
  const qsizetype exported = text.indexOf("\"exportedAt\"");
  const qsizetype pages = text.indexOf("\"pages\"");
  const qsizetype spec = text.indexOf("\"spec\"");
  // indexOf gives -1 for a missing key. Asking the first position to be at least 0 makes the
  // rising order prove that all three keys are present.
  EXPECT_TRUE(exported >= 0 && exported < pages && pages < spec);
  EXPECT_LT(text.indexOf("\"align\""), text.indexOf("\"colorHex\""));
  EXPECT_TRUE(text.contains("\"\\/p\\/a.jpg\""));
  EXPECT_FALSE(text.contains("\"/p"));
  EXPECT_TRUE(text.contains("\n    "));  // indented, one member a line

  const auto back = BookFile::decode(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, book);
  // Equal values are not enough: writing the decoded book again must give the same bytes, so that
  // saving an unchanged book leaves its file as it was.
  EXPECT_EQ(BookFile::encode(*back), text);
}

// Whole numbers keep ".0" and the others get no surplus digits. Rectangles are described in the
// same format, and those descriptions end up in the self-check's defect messages, so a change here
// changes those texts too.
TEST(BookModel, ShortestDecimalsKeepAFraction) {
  EXPECT_EQ(BookFile::shortestDecimal(28), QStringLiteral("28.0"));
  EXPECT_EQ(BookFile::shortestDecimal(595.27559049), QStringLiteral("595.27559049"));
  EXPECT_EQ(BookFile::shortestDecimal(-0.5), QStringLiteral("-0.5"));
  EXPECT_EQ(BookFile::describe({28, 36, 154, 6}), QStringLiteral("MMRect(x: 28.0, y: 36.0, width: 154.0, height: 6.0)"));
}
