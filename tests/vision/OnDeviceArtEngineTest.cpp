/*
 * Checks the steps that turn a photo into clues about its place: loading it upright within a size
 * limit, reading the text in it, and filtering and translating scene labels. Comparing the look of
 * two pictures is tested too. Scene labels and thumbnails come from a fake service, and a fake
 * reader stands in for text recognition where only the filtering matters. The Tesseract tests run
 * the real engine on signs drawn here, so they depend on its language data and on a font with
 * Chinese characters.
 */
#include "vision/ImageFeaturePrint.h"
#include "vision/OnDeviceArtEngine.h"
#include "vision/SceneLabelDictionary.h"
#include "vision/ServiceSceneObservations.h"
#include "vision/TesseractTextRecognizer.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "FakeTextRecognizer.h"
#include "Utf8Text.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QImage sign(const QStringList& lines) {
  // Each line gets 150 pixels and the picture 60 more: two lines make a height of 360, with
  // baselines at 120 and 270.
  QImage image(900, 150 * int(lines.size()) + 60, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  QFont font(QStringLiteral("Noto Sans CJK SC"));
  font.setPixelSize(72);
  p.setFont(font);
  p.setPen(Qt::black);
  for (int i = 0; i < lines.size(); ++i) p.drawText(QPoint(40, 120 + 150 * i), lines[i]);
  return image;
}

// A sign photographed close: its lines, `pixels` high each, fill a picture of this size.
QImage closeSign(const QStringList& lines, QSize size, int pixels, bool dark = false) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(dark ? QColor(20, 60, 40) : QColor(250, 250, 245));
  QPainter p(&image);
  QFont font(QStringLiteral("Noto Sans CJK SC"));
  font.setPixelSize(pixels);
  p.setFont(font);
  p.setPen(dark ? Qt::white : Qt::black);
  // Every line is centred in an equal strip of the height: two lines in 384 pixels get 192 each.
  const int step = size.height() / int(lines.size());
  for (int i = 0; i < lines.size(); ++i) {
    p.drawText(QRect(0, step * i, size.width(), step), Qt::AlignCenter, lines[i]);
  }
  return image;
}

}  // namespace

TEST(ArtEngineLabels, TranslationTable) {
  EXPECT_EQ(SceneLabelDictionary::entries().size(), 99u);
  struct Case {
    const char* label;
    const char* word;
  };
  const Case cases[] = {
      {"Waterfall", "瀑布"},       // an exact key wins over the contained "water"
      {"sandy_beach", "海滩"},     // blanks for "_", then a contained key
      {"sea shore", "海岸"},       // several contained keys: the first in table order
      {"SKY", "晴空"},
      {"spaceship", "船舶"},       // contained, even inside a word
      {"xylophone", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SceneLabelDictionary::translate(t(c.label)), t(c.word)) << c.label;
  // Four labels give two words: "beach" and "sandy beach" translate to the same word, which is
  // listed once, and the untranslatable "xylophone" leaves no empty entry.
  EXPECT_EQ(SceneLabelDictionary::translate(QStringList{"beach", "xylophone", "sandy beach", "night"}),
            (QStringList{t("海滩"), t("夜景")}));
}

TEST(ArtEngineClues, SceneAndTextLimits) {
  // The lowest confidence kept lies just above 0.23: "cloud" at 0.24 stays and "tree" goes. With
  // the fourteen added below, sixteen labels qualify and twelve are kept. They stay in the order
  // given, so "cloud" comes before things seen with 0.5.
  std::vector<SceneObservation> seen{{"blue_sky", 0.9}, {"cloud", 0.24}, {"tree", 0.23}};
  for (int i = 0; i < 14; ++i) seen.push_back({QStringLiteral("thing_%1").arg(i), 0.5});
  const QStringList labels = OnDeviceArtEngine::sceneLabels(seen);
  ASSERT_EQ(labels.size(), 12);
  EXPECT_EQ(labels[0], "blue sky");
  EXPECT_EQ(labels[1], "cloud");
  EXPECT_FALSE(labels.contains("tree"));

  // Lines are trimmed, and those of a single character or of more than 22 are dropped: the number
  // with 23 digits goes, the one with 22 stays. At most five are kept, counted after the dropping,
  // so "ef" and "gh" no longer fit.
  const QStringList lines{"  京都駅 \n", "x", "A", "12345678901234567890123", "1234567890123456789012",
                          "Harbor Street", "ab", "cd", "ef", "gh"};
  EXPECT_EQ(OnDeviceArtEngine::keptTexts(lines),
            (QStringList{t("京都駅"), "1234567890123456789012", "Harbor Street", "ab", "cd"}));
  // A family emoji is one character, not five code points.
  EXPECT_TRUE(OnDeviceArtEngine::keptTexts({t("👨‍👩‍👧")}).isEmpty());

  // The reader's "y" is a single character and must not reach the clues.
  const FakeTextRecognizer reader({"Nanzen-ji", "y"});
  const auto clues = OnDeviceArtEngine::extractLandmarkClues(QImage(8, 8, QImage::Format_RGB32),
                                                             {{"temple", 0.7}, {"Waterfall", 0.5}}, reader);
  EXPECT_EQ(clues.texts, QStringList{"Nanzen-ji"});
  EXPECT_EQ(clues.sceneTags, (QStringList{"temple", "Waterfall"}));
  EXPECT_EQ(clues.zhTags, (QStringList{t("寺庙"), t("瀑布")}));
  EXPECT_TRUE(OnDeviceArtEngine::extractLandmarkClues(QImage(), {}, reader).texts.isEmpty());
}

TEST(ArtEngineClues, ServiceObservationsJoinTheReadText) {
  FakeService service;
  // Only the first observation counts: "sky" is too uncertain, and the entry without an identifier
  // must not spoil the rest of the reply.
  service.on("GET", "api/scene/observations",
             {200, R"({"observations":[{"identifier":"sandy_beach","confidence":0.8},{"identifier":"sky","confidence":0.1},{"x":1}]})"});
  const ServiceSceneObservations scenes(service.baseUrl());
  const FakeTextRecognizer reader({"Kamakura"});
  const auto clues = await(OnDeviceArtEngine::extractLandmarkClues(QImage(4, 4, QImage::Format_RGB32),
                                                                   "/photos/a+b.jpg", scenes, reader));
  EXPECT_EQ(clues.texts, QStringList{"Kamakura"});
  EXPECT_EQ(clues.sceneTags, QStringList{"sandy beach"});
  EXPECT_EQ(clues.zhTags, QStringList{t("海滩")});
  // The plus sign has to be percent-encoded in the request, since a bare one in a query is
  // commonly read as a blank.
  EXPECT_EQ(service.requests()[0].query.value(0).second, "/photos/a+b.jpg");
  // No path: nothing asked, no tags.
  EXPECT_TRUE(await(scenes.observe(QString())).empty());
  // A refusal by the service gives an empty list, just as having nothing to report does.
  service.on("GET", "api/scene/observations", {403, R"({"detail":"path is outside the library"})"});
  EXPECT_TRUE(await(scenes.observe("/elsewhere.jpg")).empty());
}

TEST(ArtEngineLoading, BoundedUprightAndMissing) {
  QTemporaryDir dir;
  // Stored 400 × 200 with "rotate 90°": it shows as a 200 × 400 portrait.
  QImage stored(400, 200, QImage::Format_RGB32);
  stored.fill(Qt::blue);
  QPainter(&stored).fillRect(0, 0, 40, 200, Qt::red);
  const QString path = dir.path() + "/portrait.jpg";
  QImageWriter writer(path, "jpeg");
  // For a JPEG the writer leaves the pixels as they are and records the turn in the EXIF
  // orientation, so the loader has to apply it.
  writer.setTransformation(QImageIOHandler::TransformationRotate90);
  ASSERT_TRUE(writer.write(stored));
  const QImage image = OnDeviceArtEngine::loadHighResImage(path, 100);
  ASSERT_FALSE(image.isNull());
  // The limit holds for the longer side of the upright picture: 200 × 400 shrinks by four to 50 ×
  // 100.
  EXPECT_EQ(image.size(), QSize(50, 100));
  // The red band on the stored left edge is on top once upright.
  EXPECT_GT(QColor(image.pixel(25, 3)).red(), 200);
  // The red band covers 40 of 400 rows, so 10 of 100 after scaling. Rows 3 and 96 are well away
  // from its edge, where scaling and JPEG compression mix the colours.
  EXPECT_GT(QColor(image.pixel(25, 96)).blue(), 200);

  EXPECT_TRUE(OnDeviceArtEngine::loadHighResImage("").isNull());
  EXPECT_TRUE(OnDeviceArtEngine::loadHighResImage(dir.path() + "/missing.jpg").isNull());
  // A directory exists, so a check for existence alone would let it through.
  EXPECT_TRUE(OnDeviceArtEngine::loadHighResImage(dir.path()).isNull());
  EXPECT_TRUE(OnDeviceArtEngine::loadHighResImage("phasset://").isNull());
  QFile broken(dir.path() + "/broken.jpg");
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a picture");
  // Closing writes out the buffered bytes; the loader opens the file by its name and might
  // otherwise find it empty.
  broken.close();
  EXPECT_TRUE(OnDeviceArtEngine::loadHighResImage(broken.fileName()).isNull());
}

TEST(ArtEngineLoading, RawComesFromTheService) {
  QTemporaryDir dir;
  const QString raw = dir.path() + "/a+b.dng";
  QFile file(raw);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Nothing can be decoded from these bytes, so a picture that comes back must be the service's
  // thumbnail.
  file.write("not decodable here");
  file.close();
  QImage thumb(600, 400, QImage::Format_RGB32);
  thumb.fill(Qt::green);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  thumb.save(&buffer, "JPEG");
  FakeService service;
  service.on("GET", "api/thumbnail", {200, jpeg, std::chrono::milliseconds(0), "image/jpeg"});
  const QImage image = await(OnDeviceArtEngine::loadPhoto(raw, 300, service.baseUrl()));
  // The fake service answers with 600 × 400 whatever size is asked for, so the limit of 300 has to
  // be applied to its answer as well.
  EXPECT_EQ(image.size(), QSize(300, 200));
  const auto request = service.requests("GET", "api/thumbnail").at(0);
  EXPECT_EQ(request.query.value(0).second, raw);
  EXPECT_EQ(request.query.value(1).second, "300");
  // A missing file or a library item never asks the service.
  EXPECT_TRUE(await(OnDeviceArtEngine::loadPhoto(dir.path() + "/none.dng", 300, service.baseUrl())).isNull());
  EXPECT_TRUE(await(OnDeviceArtEngine::loadPhoto("phasset://", 300, service.baseUrl())).isNull());
  // Still the one request of the first call: neither of the two calls above added another.
  EXPECT_EQ(service.count("GET", "api/thumbnail"), 1);
}

TEST(ArtEngineDistance, FeaturePrints) {
  QImage a(300, 200, QImage::Format_RGB32);
  a.fill(QColor(90, 140, 220));
  // The unnamed painter is gone at the end of the statement, so the image is free to be copied
  // next.
  QPainter(&a).fillRect(0, 120, 300, 80, QColor(40, 120, 50));
  QImage nearA = a.copy();
  // A patch of 900 pixels out of 60000: enough to move the distance off zero, but far less than a
  // different scene does.
  QPainter(&nearA).fillRect(200, 20, 30, 30, Qt::white);
  QImage other(300, 200, QImage::Format_RGB32);
  other.fill(QColor(200, 60, 40));
  QPainter(&other).drawEllipse(50, 50, 100, 100);
  QImage blank(64, 64, QImage::Format_RGB32);
  blank.fill(Qt::white);

  // The same picture at half the size must be at distance exactly 0, so size plays no part. The -1
  // makes a missing print fail the comparison instead of throwing.
  EXPECT_EQ(OnDeviceArtEngine::visualFeatureDistance(a, a.scaled(150, 100)).value_or(-1), 0.f);
  const float close = OnDeviceArtEngine::visualFeatureDistance(a, nearA).value();
  const float far = OnDeviceArtEngine::visualFeatureDistance(a, other).value();
  EXPECT_GT(close, 0.f);
  EXPECT_LT(close, far);
  EXPECT_LE(far, 2.f);
  // A blank picture has a print (no edges is a look too); a null one has none.
  EXPECT_TRUE(OnDeviceArtEngine::visualFeatureDistance(blank, blank).has_value());
  EXPECT_FALSE(OnDeviceArtEngine::visualFeatureDistance(a, QImage()).has_value());
  // The two paths are equal, yet an unreadable file has no print, so the answer is no distance
  // rather than 0.
  EXPECT_FALSE(OnDeviceArtEngine::visualFeatureDistance(QString("/no/such.jpg"), QString("/no/such.jpg")).has_value());
}

TEST(TesseractTextRecognizerTest, ReadsAGeneratedSign) {
  const TesseractTextRecognizer reader;
  // Stops here when the engine could not be set up, as every later check would fail for that
  // reason alone.
  ASSERT_TRUE(reader.isReady());
  const QStringList lines = reader.readLines(sign({"Harbor Street", t("京都駅")}));
  const QStringList texts = OnDeviceArtEngine::keptTexts(lines);
  EXPECT_TRUE(texts.contains("Harbor Street")) << lines.join("|").toStdString();
  EXPECT_TRUE(texts.contains(t("京都駅"))) << lines.join("|").toStdString();
  EXPECT_TRUE(reader.readLines(QImage()).isEmpty());
  // Blanks between Chinese or Japanese characters go, be it one or two; those next to or between
  // Latin words stay.
  EXPECT_EQ(TesseractTextRecognizer::joinCjk(t("京 都  駅 Harbor Street")), t("京都駅 Harbor Street"));
}

// What the engine reads on a face or foliage is dropped; signs, however they are punctuated, stay.
TEST(TesseractTextRecognizerTest, DropsWhatTheEngineGuessesAtTexture) {
  // Confidence alone does not decide: "&" is dropped at 80.0 while "“Stationery Box" stays at
  // 74.2. The 𠀋 lies outside the basic plane and takes two UTF-16 units, so "𠀋𠀋山" is three
  // characters in five units and must be judged by characters.
  const struct {
    const char* line;
    float confidence;
    bool kept;
  } cases[] = {
      {"\\ Cm.", 64.6f, false},      {"\\ Com,", 73.9f, false},   {"【示 /", 72.0f, false},
      {"W。", 46.8f, false},         {"和3", 61.7f, false},         {"&", 80.0f, false},
      {"Sports Centre®", 80.7f, true}, {"“Stationery Box", 74.2f, true}, {"FOSTER'S", 81.7f, true},
      {"上海博物馆", 92.9f, true},     {"A&W", 90.0f, true},          {"𠀋𠀋山", 85.0f, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TesseractTextRecognizer::isPlausibleLine(t(c.line), c.confidence), c.kept) << c.line;
  }
}

// Signs whose characters fill the picture, as a close photo of a shop sign or a station name
// shows them: read right by a second pass on a small copy.
TEST(TesseractTextRecognizerTest, ReadsSignsWhoseCharactersFillThePicture) {
  const TesseractTextRecognizer reader;
  ASSERT_TRUE(reader.isReady());
  // The characters are more than half as high as the strip their line has, except in the two-line
  // sign: 96 of 160 pixels, 420 of 600, and 180 of 240 for the light text on a dark board.
  const struct {
    const char* name;
    QImage image;
    QStringList expected;
  } cases[] = {
      {"one line filling a photo", closeSign({t("上海博物馆")}, QSize(512, 160), 96), {t("上海博物馆")}},
      {"two lines filling a photo", closeSign({t("上海博物馆"), "SHANGHAI MUSEUM"}, QSize(820, 384), 80),
       {t("上海博物馆"), "SHANGHAI MUSEUM"}},
      {"a large photo of a station name", closeSign({t("京都駅")}, QSize(1600, 600), 420), {t("京都駅")}},
      {"white on a dark board", closeSign({t("大阪城")}, QSize(640, 240), 180, true), {t("大阪城")}},
  };
  for (const auto& c : cases) {
    const QStringList lines = reader.readLines(c.image);
    const QStringList texts = OnDeviceArtEngine::keptTexts(lines);
    // Further lines the engine may read do no harm; each expected one must be there whole and
    // survive the filter. On failure the message shows all that was read.
    for (const QString& e : c.expected) EXPECT_TRUE(texts.contains(e)) << c.name << ": " << lines.join("|").toStdString();
  }
}
