/*
 * Checks the numbers and shapes behind the atlas. Facet counts, or the engine's totals where a
 * facet is absent, become sorted entries; entries become ring segments with angles, shares and
 * colours; and the active segment supplies the ambient colours. Further tests cover the film
 * strip's local matching and request address, the sprocket holes and arc hit areas, and the
 * rendered poster. Most are tables with values worked out by hand, and no request is sent. Angles
 * are in degrees, with -90 at 12 o'clock and growing clockwise.
 */
#include "atlas/FilmSprocketStrip.h"
#include "atlas/LumenAstrolabeStage.h"
#include "atlas/LumenAtlasModel.h"
#include "atlas/LumenExhibitionPoster.h"
#include "atlas/LumenPalette.h"
#include "atlas/OpticalArcShape.h"

#include "QStringPrinter.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Counts = GalleryFacetsFull::Counts;
using Entry = LumenAtlasModel::Entry;

// Keeps the order of the list, which matters because expected distributions are compared in order.
std::vector<Entry> entries(std::initializer_list<std::pair<const char*, qint64>> list) {
  std::vector<Entry> result;
  for (const auto& [key, count] : list) result.push_back({QString::fromUtf8(key), count});
  return result;
}

Counts counts(std::initializer_list<std::pair<const char*, qint64>> list) {
  Counts result;
  for (const auto& [key, count] : list) result.insert(QString::fromUtf8(key), count);
  return result;
}

// One row of the distribution table. The flag fromSources is true only where a camera distribution
// had to be taken from source counts, which later changes the parameter the film strip asks with.
struct DistributionCase {
  const char* name;
  LumenDimension dimension;
  GalleryFacetsFull facets;
  NativeStats stats;
  std::vector<Entry> expected;
  bool fromSources = false;
};

NativeStats statsWith(Counts sources, Counts categories) {
  NativeStats stats;
  stats.sources = std::move(sources);
  stats.categories = std::move(categories);
  return stats;
}

// An absent facet and an empty one are different inputs. Without a category facet the scene
// dimension reads the engine's totals, but an empty category facet means there is nothing to show.
GalleryFacetsFull facets(std::optional<Counts> cameras, std::optional<Counts> sources = std::nullopt,
                         std::optional<Counts> categories = std::nullopt, std::optional<Counts> years = std::nullopt) {
  GalleryFacetsFull f;
  f.cameras = std::move(cameras);
  f.sources = std::move(sources);
  f.categories = std::move(categories);
  f.years = std::move(years);
  return f;
}

TEST(LumenAtlasModelTest, RawDistributionKeepsSortsAndFallsBack) {
  // The same totals are also passed to cases that must not use them, such as years and the empty
  // category facet, so a wrong fallback would show up as extra entries.
  const NativeStats engine = statsWith(counts({{"相机", 7}, {"", 2}}), counts({{"风景", 4}, {"", 1}, {"聊天与分享", 9}}));
  // Entries go by falling count, then by key in plain character order, which puts iPhone after
  // X-T5; ignoring case would move it ahead of NIKON. The choice to fall back is made before
  // filtering: a camera facet of {"": 9, "A": 0} is not empty, so it ends with no entries although
  // sources exist. Source counts keep the empty key, while camera and year facets drop it.
  const std::vector<DistributionCase> cases{
      {"scene drops chat, zero counts; keeps the empty key", LumenDimension::scene,
       facets(std::nullopt, std::nullopt, counts({{"人像", 3}, {"聊天与分享", 50}, {"", 2}, {"美食", 0}})), {},
       entries({{"人像", 3}, {"", 2}})},
      {"scene without a category facet reads the engine", LumenDimension::scene, {}, engine, entries({{"风景", 4}, {"", 1}})},
      {"scene with an empty category facet has nothing", LumenDimension::scene,
       facets(std::nullopt, std::nullopt, Counts{}), engine, {}},
      {"only chat images leave nothing", LumenDimension::scene,
       facets(std::nullopt, std::nullopt, counts({{"聊天与分享", 12}})), {}, {}},
      {"ties by key, iPhone after the capitals", LumenDimension::camera,
       facets(counts({{"iPhone 15 Pro", 40}, {"X-T5", 40}, {"Canon EOS R5", 40}, {"NIKON Z 8", 40}, {"ILCE-7M4", 40}})), {},
       entries({{"Canon EOS R5", 40}, {"ILCE-7M4", 40}, {"NIKON Z 8", 40}, {"X-T5", 40}, {"iPhone 15 Pro", 40}})},
      {"camera facet drops the empty key", LumenDimension::camera, facets(counts({{"", 9}, {"X-T5", 1}})), {},
       entries({{"X-T5", 1}})},
      {"a camera facet of only empty keys does not fall back", LumenDimension::camera,
       facets(counts({{"", 9}, {"A", 0}}), counts({{"相机", 3}})), {}, {}},
      {"an empty camera facet falls back to the sources, empty key kept", LumenDimension::camera,
       facets(Counts{}, counts({{"相机", 3}, {"", 2}, {"微信", 0}})), {}, entries({{"相机", 3}, {"", 2}}), true},
      {"no facets at all: the engine's sources", LumenDimension::camera, {}, engine, entries({{"相机", 7}, {"", 2}}), true},
      {"years drop the empty key", LumenDimension::year,
       facets(std::nullopt, std::nullopt, std::nullopt, counts({{"2023", 5}, {"", 3}, {"2024", 5}, {"2019", 9}})), {},
       entries({{"2019", 9}, {"2023", 5}, {"2024", 5}})},
      {"years never read the engine", LumenDimension::year, {}, engine, {}},
  };
  for (const DistributionCase& c : cases) {
    const auto result = LumenAtlasModel::rawDistribution(c.dimension, c.facets, c.stats);
    EXPECT_EQ(result.entries, c.expected) << c.name;
    EXPECT_EQ(result.fromSources, c.fromSources) << c.name;
  }
}

// With n arcs, each gets 3.5 degrees plus its part of 360 - 18n, and gaps of 14.5 lie between
// them. For 30 and 10 that is 3.5 + 324 × 0.75 = 246.5 and 3.5 + 324 × 0.25 = 84.5; with two gaps
// the sum is 360. The first arc starts half a gap after 12 o'clock, at -90 + 7.25 = -82.75. A
// single entry is a case apart: it sweeps 356 degrees and leaves 4 open at the top.
TEST(LumenAtlasModelTest, SegmentsFollowTheWorkedExamples) {
  struct Arc {
    double start, end, share;
  };
  struct Case {
    const char* name;
    std::vector<Entry> input;
    std::vector<Arc> arcs;
  };
  const std::vector<Case> cases{
      {"nothing", {}, {}},
      {"one entry is a ring open at 12 o'clock", entries({{"2024", 3}}), {{-88, 268, 1.0}}},
      {"30 and 10", entries({{"a", 30}, {"b", 10}}), {{-82.75, 163.75, 0.75}, {178.25, 262.75, 0.25}}},
      {"five equal", entries({{"a", 40}, {"b", 40}, {"c", 40}, {"d", 40}, {"e", 40}}),
       {{-82.75, -25.25, 0.2}, {-10.75, 46.75, 0.2}, {61.25, 118.75, 0.2}, {133.25, 190.75, 0.2}, {205.25, 262.75, 0.2}}},
  };
  for (const Case& c : cases) {
    const auto segments = LumenAtlasModel::segments(c.input);
    // Must stop the test on a mismatch, since the loop indexes both lists together.
    ASSERT_EQ(segments.size(), c.arcs.size()) << c.name;
    for (size_t i = 0; i < segments.size(); ++i) {
      EXPECT_NEAR(segments[i].startAngle, c.arcs[i].start, 1e-9) << c.name << " " << i;
      EXPECT_NEAR(segments[i].endAngle, c.arcs[i].end, 1e-9) << c.name << " " << i;
      EXPECT_NEAR(segments[i].share, c.arcs[i].share, 1e-9) << c.name << " " << i;
      EXPECT_EQ(segments[i].id, c.input[i].key);
      EXPECT_EQ(segments[i].label, segments[i].id);
      // Colours follow the position in the ring, not the key, so an entry changes colour when its
      // rank changes.
      EXPECT_EQ(segments[i].color, LumenPalette::pairs()[i].first);
      EXPECT_EQ(segments[i].secondaryColor, LumenPalette::pairs()[i].second);
    }
  }
}

// Shares are taken of all twelve entries, 10 / 120 each, so the eight shown add up to about 0.67.
// Sweeps are divided among the shown ones only: 3.5 + 216 / 8 = 30.5 degrees each, and eight of
// 30.5 + 14.5 fill the circle.
TEST(LumenAtlasModelTest, NinthAndLaterEntriesAreHiddenButLowerEveryShare) {
  std::vector<Entry> input;
  for (int i = 0; i < 12; ++i) input.push_back({QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')), 10});
  const auto segments = LumenAtlasModel::segments(input);
  ASSERT_EQ(segments.size(), 8u);
  double shares = 0;
  for (const auto& s : segments) {
    EXPECT_NEAR(s.share, 10.0 / 120.0, 1e-12);
    EXPECT_NEAR(s.endAngle - s.startAngle, 3.5 + (360 - 18 * 8) / 8.0, 1e-9);
    shares += s.share;
  }
  EXPECT_LT(shares, 1.0);
  // The last arc ends half a gap before 12 o'clock, at 270 - 7.25, just as with two or five
  // entries.
  EXPECT_NEAR(segments.back().endAngle, 262.75, 1e-9);
  // A tiny entry among big ones still gets the minimum sweep.
  const auto skewed = LumenAtlasModel::segments(entries({{"big", 1'000'000}, {"tiny", 1}}));
  EXPECT_GT(skewed[1].endAngle - skewed[1].startAngle, 3.5);
  EXPECT_LT(skewed[1].endAngle - skewed[1].startAngle, 3.6);
}

// A hovered or selected id that is no longer among the segments is passed over as if it were not
// set, so a stale choice cannot leave the ring without an active arc.
TEST(LumenAtlasModelTest, ActiveSegmentPrefersHoverThenSelectionThenFirst) {
  const auto segments = LumenAtlasModel::segments(entries({{"a", 3}, {"b", 2}, {"c", 1}}));
  struct Case {
    std::optional<QString> hovered, selected;
    std::optional<QString> expected;
  };
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, QStringLiteral("a")},
      {std::nullopt, QStringLiteral("b"), QStringLiteral("b")},
      {QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("c")},
      {QStringLiteral("gone"), QStringLiteral("b"), QStringLiteral("b")},
      {QStringLiteral("gone"), QStringLiteral("gone too"), QStringLiteral("a")},
  };
  for (const Case& c : cases) {
    const auto active = LumenAtlasModel::activeSegment(segments, c.hovered, c.selected);
    ASSERT_TRUE(active);
    EXPECT_EQ(active->id, *c.expected);
  }
  // Only an empty ring has no active segment, even when ids are given.
  EXPECT_FALSE(LumenAtlasModel::activeSegment({}, QStringLiteral("a"), QStringLiteral("a")));
}

// The dark scheme leads with the arc's main colour and the light scheme with its secondary one;
// the opacities differ as well.
TEST(LumenAtlasModelTest, AmbientColorsTakeTheActiveArcsPairByScheme) {
  const auto segment = LumenAtlasModel::segments(entries({{"a", 1}})).front();
  const auto darkActive = LumenAtlasModel::ambientColors(segment, true);
  // QColor::rgb() leaves the alpha out, so the hue is compared here and the opacity separately.
  // The tolerance of 0.005 is a little more than one step of an 8-bit alpha, 1 / 255.
  EXPECT_EQ(darkActive[0].rgb(), segment.color.rgb());
  EXPECT_NEAR(darkActive[0].alphaF(), 0.45, 0.005);
  EXPECT_EQ(darkActive[1].rgb(), segment.secondaryColor.rgb());
  EXPECT_NEAR(darkActive[1].alphaF(), 0.28, 0.005);
  const auto lightActive = LumenAtlasModel::ambientColors(segment, false);
  EXPECT_EQ(lightActive[0].rgb(), segment.secondaryColor.rgb());
  EXPECT_NEAR(lightActive[0].alphaF(), 0.42, 0.005);
  EXPECT_EQ(lightActive[1].rgb(), segment.color.rgb());
  // Without an active segment each scheme has fixed colours of its own.
  EXPECT_EQ(LumenAtlasModel::ambientColors(std::nullopt, true)[0], QColor::fromRgbF(0.28f, 0.14f, 0.06f));
  EXPECT_EQ(LumenAtlasModel::ambientColors(std::nullopt, false)[2], QColor::fromRgbF(0.96f, 0.93f, 0.88f));
}

// The percentage always shows one decimal here: a third becomes 33.3%. The middle angle is the
// mean of both ends, (-82.75 + 163.75) / 2 = 40.5.
TEST(LumenAtlasModelTest, SegmentTextAndDimensions) {
  LumenSegment s;
  s.share = 1.0 / 3.0;
  EXPECT_EQ(s.percentText(), QStringLiteral("33.3%"));
  s.share = 0.125;
  EXPECT_EQ(s.percentText(), QStringLiteral("12.5%"));
  s.startAngle = -82.75;
  s.endAngle = 163.75;
  EXPECT_DOUBLE_EQ(s.midAngle(), 40.5);
  // Each dimension must survive the trip through its raw value and back.
  for (LumenDimension d : LumenDimensions::allCases()) EXPECT_EQ(LumenDimensions::fromRawValue(LumenDimensions::rawValue(d)), d);
  // An unknown raw value gives no dimension rather than a default one.
  EXPECT_FALSE(LumenDimensions::fromRawValue(QStringLiteral("Scene")));
  EXPECT_EQ(LumenDimensions::title(LumenDimension::year), QStringLiteral("时间年轮"));
}

// A stack matches on its camera and uses its source only when it has none. The year is the front
// of the capture month, "2023" out of "2023-07", and a missing value gives an empty string.
TEST(LumenAtlasModelTest, FilmMatchingAndItsRequest) {
  GalleryStack withCamera;
  withCamera.camera = QStringLiteral("X-T5");
  withCamera.source = QStringLiteral("相机");
  withCamera.displayPhoto.captureMonth = QStringLiteral("2023-07");
  GalleryStack sourceOnly;
  sourceOnly.source = QStringLiteral("相机");
  sourceOnly.category = QStringLiteral("风景");
  EXPECT_EQ(LumenAtlasModel::matchValue(withCamera, LumenDimension::camera), QStringLiteral("X-T5"));
  EXPECT_EQ(LumenAtlasModel::matchValue(sourceOnly, LumenDimension::camera), QStringLiteral("相机"));
  EXPECT_EQ(LumenAtlasModel::matchValue(withCamera, LumenDimension::year), QStringLiteral("2023"));
  EXPECT_EQ(LumenAtlasModel::matchValue(sourceOnly, LumenDimension::year), QString());
  EXPECT_EQ(LumenAtlasModel::matchValue(withCamera, LumenDimension::scene), QString());
  // Both stacks have this source, but the first is matched as X-T5, so only the second is found.
  EXPECT_EQ(LumenAtlasModel::localMatches({withCamera, sourceOnly}, LumenDimension::camera, QStringLiteral("相机")).size(), 1u);
  // Without a target nothing is filtered, not even the stack that has no year.
  EXPECT_EQ(LumenAtlasModel::localMatches({withCamera, sourceOnly}, LumenDimension::year, std::nullopt).size(), 2u);

  const QUrl base(QStringLiteral("http://127.0.0.1:8792"));
  struct Case {
    LumenDimension dimension;
    std::optional<QString> target;
    bool fromSources;
    QString query;
  };
  // The page is fixed at ten from the start, and a filter is added only when there is a target.
  // Scene filters go out as category, and a camera target as source when the distribution came
  // from the sources. The plus sign must become %2B, because a bare one in a query is commonly
  // read as a space.
  const std::vector<Case> cases{
      {LumenDimension::scene, std::nullopt, false, "limit=10&offset=0"},
      {LumenDimension::camera, QStringLiteral("NIKON Z 8"), false, "limit=10&offset=0&camera=NIKON%20Z%208"},
      {LumenDimension::camera, QStringLiteral("相机+1"), true, "limit=10&offset=0&source=%E7%9B%B8%E6%9C%BA%2B1"},
      {LumenDimension::year, QStringLiteral("2024"), false, "limit=10&offset=0&year=2024"},
      {LumenDimension::scene, QStringLiteral("风景"), false, "limit=10&offset=0&category=%E9%A3%8E%E6%99%AF"},
  };
  for (const Case& c : cases) {
    const QUrl url = LumenAtlasModel::filmStripURL(base, c.dimension, c.target, c.fromSources);
    EXPECT_EQ(url.path(), QStringLiteral("/api/gallery"));
    // Compared fully encoded, as the text is sent, since a decoded form would hide a wrong escape.
    EXPECT_EQ(url.query(QUrl::FullyEncoded), c.query);
  }
}

TEST(LumenAtlasModelTest, DrawingGeometry) {
  // The widths 50 and 51 sit on either side of a limit: one more point makes room for the second
  // hole.
  for (const auto& [width, holes] : std::vector<std::pair<qreal, size_t>>{{30, 0}, {50, 1}, {51, 2}, {200, 9}}) {
    EXPECT_EQ(FilmSprocketStrip::holes({width, 14}).size(), holes) << width;
  }
  const auto holes = FilmSprocketStrip::holes({51, 14});
  // The hole is centred in the strip's height: 3.75 + 6.5 + 3.75 = 14.
  EXPECT_EQ(holes[1], QRectF(32, 3.75, 10, 6.5));

  // A 296-point frame puts the resting arc at radius 148; its band reaches 17 either side.
  const QRectF frame(0, 0, 296, 296);
  // These are the angles of the larger arc in the 30 and 10 example, so the gap after it runs from
  // 163.75 to 178.25 and 171 is its middle.
  const QPainterPath band = OpticalArcShape::hitPath(frame, -82.75, 163.75, 34);
  const QPointF c = frame.center();
  // The y axis points down on screen, so growing angles run clockwise with no change of sign.
  const auto at = [&c](double degrees, double radius) {
    const double r = degrees * M_PI / 180;
    return c + QPointF(std::cos(r), std::sin(r)) * radius;
  };
  EXPECT_TRUE(band.contains(at(40, 148)));
  EXPECT_TRUE(band.contains(at(40, 148 + 16)));
  EXPECT_TRUE(band.contains(at(40, 148 - 16)));
  EXPECT_FALSE(band.contains(at(40, 148 + 18)));
  EXPECT_FALSE(band.contains(at(40, 100)));  // the square's inside is no hit
  EXPECT_FALSE(band.contains(at(171, 148)));  // the gap between two arcs
  // Clockwise on screen: 3 o'clock lies on the arc, 9 o'clock below 12 does not.
  EXPECT_TRUE(band.contains(at(0, 148)));
  EXPECT_FALSE(band.contains(at(200, 148)));

  // An arc centred at 12 o'clock leaves the dial at rest, as does having no active arc. One at 6
  // o'clock, half a turn away, moves it by only 45 degrees.
  EXPECT_DOUBLE_EQ(LumenAstrolabeStage::dialRotationTarget(-90), 0);
  EXPECT_DOUBLE_EQ(LumenAstrolabeStage::dialRotationTarget(90), -45);
  EXPECT_DOUBLE_EQ(LumenAstrolabeStage::dialRotationTarget(std::nullopt), 0);
}

TEST(LumenAtlasModelTest, PosterIsTwiceItsLayoutInThePalettesColours) {
  LumenExhibitionPoster::Content content;
  content.totalPhotos = 12345;
  content.sizeText = QStringLiteral("1.5 GB");
  content.dimensionTitle = QStringLiteral("镜头铭牌");
  content.segments = LumenAtlasModel::segments(entries({{"X-T5", 3}, {"Canon EOS R5", 2}}));
  QImage photo(64, 48, QImage::Format_RGB32);
  photo.fill(QColor(200, 20, 20));
  content.stripImages = {photo, photo};
  content.heroImage = photo;
  // The content stays the same in both rounds apart from the scheme, so differences in the ground
  // colour come from isDark alone.
  for (const bool dark : {true, false}) {
    content.isDark = dark;
    const QImage poster = LumenExhibitionPoster::render(content);
    EXPECT_EQ(poster.width(), 1200);
    EXPECT_EQ(poster.height(), 1600);
    // A pixel close to the corner shows the ground, clear of the poster's contents.
    const QColor corner = poster.pixelColor(2, 2);
    if (dark) {
      EXPECT_EQ(corner, QColor(15, 15, 19));
    } else {
      // Compared through rgb(), because fromRgbF keeps finer components than an 8-bit pixel can
      // hold, and comparing the QColor values directly could fail on rounding.
      EXPECT_EQ(corner.rgb(), QColor::fromRgbF(0.96f, 0.945f, 0.922f).rgb());
    }
    // The medallion shows the hero photo at the dial's centre.
    const QColor middle = poster.pixelColor(600, 2 * (34 + 70 + 24 + 159));
    // The photo is (200, 20, 20). Bounds are used instead of the exact colour, and they still tell
    // its red from either ground.
    EXPECT_GT(middle.red(), 120) << dark;
    EXPECT_LT(middle.green(), 90) << dark;
  }
}

}  // namespace
