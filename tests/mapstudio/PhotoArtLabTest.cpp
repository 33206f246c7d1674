/*
 * Checks the photo-to-artwork pipeline on small synthetic pictures whose right answers can be
 * worked out by hand. The first three tests take the stages one by one: sizing, scene choice and
 * captions, then the salient box and cut-out limits, then the painted images and colours. The last
 * test runs the whole chain through process, with a fake recognizer supplying the text, and then
 * repeats it with a null image to pin the fallback values.
 */
#include "mapstudio/PhotoArtLab.h"

#include "FakeTextRecognizer.h"
#include "Utf8Text.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// RGB32 carries no alpha, so these pictures are fully opaque and any transparency in a result was
// put there by the code under test.
QImage filled(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

}  // namespace

TEST(PhotoArtLabTest, ArchetypesTitlesAndCaptions) {
  // The longer side is capped at 1800 and the ratio kept: 1800 / 4000 = 0.45, and 3000 * 0.45 =
  // 1350. A picture already below the cap is not enlarged.
  EXPECT_EQ(PhotoArtLab::workingSize({4000, 3000}), QSize(1800, 1350));
  EXPECT_EQ(PhotoArtLab::workingSize({1200, 800}), QSize(1200, 800));
  struct Case {
    QStringList labels;
    QStringList texts;
    ArtSceneArchetype expected;
  };
  // Labels and recognized texts both feed the choice. Matching ignores case, as Temple shows, and
  // works on substrings, so the order in which the groups are tried decides the result when a word
  // fits more than one.
  const Case cases[] = {
      {{}, {t("Harbor Street Café")}, ArtSceneArchetype::CoastalWaterside},  // harbor is tested first
      {{"street"}, {}, ArtSceneArchetype::MountainForest},                    // "street" holds "tree"
      {{"Temple"}, {}, ArtSceneArchetype::HistoricArchitecture},
      {{"market"}, {}, ArtSceneArchetype::CafeStreet},
      {{"cat"}, {}, ArtSceneArchetype::PortraitMoment},
      {{"sky", "grass"}, {}, ArtSceneArchetype::GeneralTravel},
  };
  for (const Case& c : cases) EXPECT_EQ(PhotoArtLab::archetype(c.labels, c.texts), c.expected) << c.labels.join(",").toStdString();

  // The place name wins as title and is trimmed first. Of the three labels only the first two
  // enter the caption.
  const auto [title, caption] = PhotoArtLab::poeticCaptions(ArtSceneArchetype::GeneralTravel, {t("晴空"), t("草地"), t("花园")}, {}, t(" 京都 "));
  EXPECT_EQ(title, t("京都"));
  EXPECT_EQ(caption, t("晴空与草地里的慢行手帐 · Travel Sketch"));
  // A recognized text serves as title here; with neither labels nor texts, the calls below get the
  // stock title and caption.
  EXPECT_EQ(PhotoArtLab::poeticCaptions(ArtSceneArchetype::GeneralTravel, {}, {"Gion"}, "").first, "Gion");
  EXPECT_EQ(PhotoArtLab::poeticCaptions(ArtSceneArchetype::GeneralTravel, {}, {}, "").first, t("旅途记忆"));
  EXPECT_EQ(PhotoArtLab::poeticCaptions(ArtSceneArchetype::GeneralTravel, {}, {}, "").second,
            t("走过的风景写成手帐 · Travel Journal"));
  EXPECT_EQ(PhotoArtLab::poeticCaptions(ArtSceneArchetype::CafeStreet, {}, {}, "").second, t("转角街巷与慢行烟火 · Slow Street Sketch"));
}

TEST(PhotoArtLabTest, SaliencyCropAndCutoutAcceptance) {
  // A flat picture has nothing salient: the centred crop.
  EXPECT_FALSE(PhotoArtLab::salientBox(filled(300, 200, Qt::gray)).has_value());
  EXPECT_EQ(PhotoArtLab::focalRect(std::nullopt), QRectF(0.12, 0.12, 0.76, 0.76));
  // The box is widened to 0.56 and then pushed back inside the picture. Centred on 0.85 it would
  // reach 0.85 + 0.28 = 1.13, so it is shifted left until its right edge is 1.0.
  const QRectF crop = PhotoArtLab::focalRect(QRectF(0.8, 0.8, 0.1, 0.1));
  EXPECT_DOUBLE_EQ(crop.width(), 0.56);
  EXPECT_DOUBLE_EQ(crop.right(), 1.0);
  // A bright disc on a dark ground is found where it is.
  QImage disc = filled(320, 240, QColor(30, 30, 40));
  {
    QPainter p(&disc);
    p.setBrush(QColor(240, 200, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(110, 100), 40, 40);
  }
  const auto box = PhotoArtLab::salientBox(disc);
  ASSERT_TRUE(box.has_value());
  // The box is in fractions of the picture, so the disc's centre is divided by the width and
  // height: about (0.34, 0.42).
  EXPECT_TRUE(box->contains(QPointF(110.0 / 320, 100.0 / 240))) << box->x() << "," << box->y() << " " << box->width();

  const auto cutout = [](QRect shape) {
    QImage image(720, 720, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The temporary painter ends with this statement, so nothing is still painting on the image
    // when it is returned.
    QPainter(&image).fillRect(shape, Qt::red);
    return image;
  };
  EXPECT_FALSE(PhotoArtLab::acceptedCutoutBounds(cutout({0, 0, 150, 150})).has_value());   // 4 % of the grid
  const auto quarter = PhotoArtLab::acceptedCutoutBounds(cutout({100, 200, 360, 360}));     // 25 %
  ASSERT_TRUE(quarter.has_value());
  // The grid has 72 cells a side, so one cell is 10 pixels here and x = 100 falls on cell 10. The
  // tolerance of 0.02 is a little over one cell (1 / 72 = 0.014).
  EXPECT_NEAR(quarter->x(), 10.0 / 72, 0.02);
  EXPECT_NEAR(quarter->y(), 20.0 / 72, 0.02);
  EXPECT_FALSE(PhotoArtLab::acceptedCutoutBounds(cutout({0, 0, 720, 660})).has_value());   // 92 %
  // This strip fills about 7 % of the area, more than the first shape, yet is refused because it
  // spans only 50 of 720 rows.
  EXPECT_FALSE(PhotoArtLab::acceptedCutoutBounds(cutout({0, 0, 720, 50})).has_value());    // too flat
}

TEST(PhotoArtLabTest, MiniatureSketchSilhouetteAndColours) {
  // A tiny crop is painted at 64 × 64, with a paper edge that fades to nothing at the border.
  const QImage mini = PhotoArtLab::watercolorMini(filled(40, 30, QColor(120, 160, 200)), false);
  EXPECT_EQ(mini.size(), QSize(64, 64));
  EXPECT_LT(mini.pixelColor(0, 0).alpha(), 60);
  EXPECT_EQ(mini.pixelColor(32, 32).alpha(), 255);
  EXPECT_EQ(PhotoArtLab::pencilSketch(filled(40, 30, Qt::white)).size(), QSize(64, 64));

  // A cut-out keeps its alpha above 17 and drops 17 and below.
  QImage cut(100, 100, QImage::Format_RGBA8888);
  cut.fill(QColor(200, 100, 50, 18));
  QPainter(&cut).fillRect(0, 0, 50, 100, QColor(200, 100, 50, 17));
  {
    QPainter p(&cut);
    // Source mode replaces the pixels. The default mode would blend alpha 17 over what is there
    // and raise it above the cutoff.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(0, 0, 50, 100, QColor(200, 100, 50, 17));
  }
  const QImage cutMini = PhotoArtLab::watercolorMini(cut, true).convertToFormat(QImage::Format_RGBA8888);
  // The comparison covers colour as well as alpha, so a dropped pixel must be cleared completely,
  // with no leftover colour.
  EXPECT_EQ(cutMini.pixelColor(20, 50), QColor(0, 0, 0, 0));
  EXPECT_EQ(cutMini.pixelColor(80, 50).alpha(), 18);

  const auto silhouette = PhotoArtLab::silhouette(filled(1000, 500, QColor(20, 20, 20)));
  ASSERT_TRUE(silhouette.has_value());
  // The longer side shrinks to 640: 1000 * 0.64 = 640 and 500 * 0.64 = 320. The sample points
  // below are in this reduced picture.
  EXPECT_EQ(silhouette->size(), QSize(640, 320));
  EXPECT_EQ(silhouette->pixelColor(320, 160).alpha(), 0);  // the middle third stays clear
  EXPECT_EQ(silhouette->pixelColor(50, 160).alpha(), 244);
  EXPECT_EQ(silhouette->pixelColor(50, 5).alpha(), 0);

  const auto [paper, accent] = PhotoArtLab::colours(filled(48, 48, QColor(128, 128, 128)));
  EXPECT_EQ(accent, QColor(128, 128, 128));
  // The paper is a pale tint that takes 7 % of the picture's colour: 0.90024 + 0.07 * 128 / 255 is
  // about 0.935.
  EXPECT_NEAR(paper.redF(), 0.90024 + 0.07 * 128 / 255, 0.003);
  // A nearly black picture gives no usable accent, so a fixed blue replaces it. The blue for a
  // null image, checked in the last test, is a different one.
  EXPECT_EQ(PhotoArtLab::colours(filled(48, 48, QColor(10, 10, 10))).second, QColor::fromRgbF(0.16f, 0.36f, 0.62f));
}

TEST(PhotoArtLabTest, ProcessAndFallback) {
  const FakeTextRecognizer reader({"Harbor Street"});
  QImage photo = filled(2400, 1600, QColor(90, 140, 200));
  QPainter(&photo).fillRect(900, 500, 600, 600, QColor(230, 80, 40));
  const OnDeviceArtArtifacts a = PhotoArtLab::process(photo, QString(), {{"sky", 0.9}}, reader);
  // 2400 x 1600 is scaled by 0.75 to fit the 1800 cap.
  EXPECT_EQ(a.originalImage.size(), QSize(1800, 1200));
  EXPECT_EQ(a.archetype, ArtSceneArchetype::CoastalWaterside);
  EXPECT_EQ(a.poeticTitle, "Harbor Street");
  EXPECT_EQ(a.semanticLabels, QStringList{t("晴空")});
  EXPECT_EQ(a.hasTrueSubjectCutout, a.subjectCutout.has_value());
  // Whether a cut-out is found is left open, so the box is checked only without one. It is
  // centred, 0.22 + 0.56 / 2 = 0.5, as is the painted block: (900 + 1500) / 2 / 2400 = 0.5.
  if (!a.hasTrueSubjectCutout) { EXPECT_EQ(a.subjectBoundingRect, QRectF(0.22, 0.22, 0.56, 0.56)); }
  EXPECT_FALSE(a.watercolorMiniImage.isNull());
  EXPECT_LE(std::max(a.watercolorMiniImage.width(), a.watercolorMiniImage.height()), 760);
  EXPECT_LE(std::max(a.pencilSketchImage.width(), a.pencilSketchImage.height()), 640);

  // A null image must still yield complete text and an accent. The given place is the title,
  // although the recognizer would offer Harbor Street.
  const OnDeviceArtArtifacts none = PhotoArtLab::process(QImage(), t("奈良"), {}, reader);
  EXPECT_EQ(none.poeticTitle, t("奈良"));
  EXPECT_EQ(none.semanticLabels, QStringList{t("旅途时光")});
  EXPECT_EQ(none.poeticCaption, "Moments captured in light.");
  EXPECT_EQ(none.accentColor, QColor::fromRgbF(0.16f, 0.38f, 0.68f));
}
