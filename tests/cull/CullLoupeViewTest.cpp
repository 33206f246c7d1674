#include "cull/CullLoupeView.h"
#include "cull/CullCoverFlowFilmstrip.h"
#include "cull/CullPhotoImage.h"
#include "cull/CullShortcutSettings.h"
#include "thumbnails/ThumbnailLoader.h"

#include "CullViewFixture.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class CullLoupeViewTest : public CullViewFixture {
 protected:
  void SetUp() override {
    CullViewFixture::SetUp();
    fake.on("PATCH", "api/cull/session/L/decision", {200, culljson::decisionReply()});
  }
  CullShortcutSettings shortcuts;
};

TEST_F(CullLoupeViewTest, HintFollowsTheBoundKeysAtOnce) {
  CullLoupeView loupe(store, shortcuts);
  EXPECT_EQ(loupe.keyHint(), "← → 过片 · ↑ ↓ 换组 · C 对比 · Z 1:1 · Esc 返回");
  ASSERT_EQ(shortcuts.setKey("v", CullShortcutAction::compare).kind, CullShortcutUpdate::Kind::saved);
  EXPECT_EQ(loupe.keyHint(), "← → 过片 · ↑ ↓ 换组 · V 对比 · Z 1:1 · Esc 返回");
  shortcuts.reset();
}

TEST_F(CullLoupeViewTest, StageButtonsClicksAndTheImageOfTheCurrentPhoto) {
  open(sessionOf("L", {1, 3}));
  CullLoupeView loupe(store, shortcuts);
  loupe.resize(1280, 800);
  loupe.show();
  QApplication::processEvents();
  // A one-photo group: only "1:1".
  EXPECT_FALSE(loupe.hits().find("compare"));
  ASSERT_TRUE(loupe.hits().find("zoom"));
  EXPECT_EQ(loupe.imageUrl(), store.thumbnailURL("/L/g0_0.jpg", 2600));
  ASSERT_TRUE(runUntil([&] { return loupe.imageShown(); }));

  QTest::mouseClick(&loupe, Qt::LeftButton, {}, loupe.hits().find("zoom")->rect.center().toPoint());
  EXPECT_TRUE(store.showZoom());

  store.openGroup(store.current()->groups[1]);
  QApplication::processEvents();
  const auto* compare = loupe.hits().find("compare");
  ASSERT_TRUE(compare);
  QTest::mouseClick(&loupe, Qt::LeftButton, {}, compare->rect.center().toPoint());
  EXPECT_EQ(store.mode(), CullViewMode::compare);
  store.setMode(CullViewMode::loupe);

  // A click anywhere on the stage area, its margin included, chooses the shown photo.
  EXPECT_EQ(store.currentPhotoPath(), "/L/g1_0.jpg");
  store.stepPhoto(1);
  QTest::mouseClick(&loupe, Qt::LeftButton, {}, QPoint(4, 400));
  EXPECT_EQ(store.currentPhotoPath(), "/L/g1_1.jpg");
  EXPECT_EQ(loupe.imageUrl(), store.thumbnailURL("/L/g1_1.jpg", 2600));
  // The photos the arrows lead to next are already asked for.
  ASSERT_TRUE(runUntil([&] {
    for (const auto& r : fake.requests("GET", "api/thumbnail")) {
      if (r.query.value(0).second == "/L/g1_2.jpg" && r.query.value(1).second == "2600") return true;
    }
    return false;
  }));
}

TEST_F(CullLoupeViewTest, EmptyGroupShowsThePlaceholderWithoutOverlayOrMenu) {
  open(culljson::session("L", QJsonArray{culljson::group("g0", QJsonArray{}, "")}));
  CullLoupeView loupe(store, shortcuts);
  loupe.resize(1200, 760);
  loupe.show();
  QApplication::processEvents();
  EXPECT_TRUE(loupe.hits().hits().empty());
  EXPECT_TRUE(loupe.imageUrl().isEmpty());
  // Clicking does nothing without a photo.
  QTest::mouseClick(&loupe, Qt::LeftButton, {}, loupe.stageRect().center().toPoint());
  EXPECT_FALSE(store.currentPhoto());
}

TEST_F(CullLoupeViewTest, AHeldKeyShowsSmallCopiesAndAsksForTheSharpImageOnceItRests) {
  open(sessionOf("L", {30}));
  // Not shown: painting on a loaded machine could stall the steps past the rest delay.
  CullLoupeView loupe(store, shortcuts);
  const auto& photos = store.current()->groups[0].photos;
  ASSERT_TRUE(runUntil([&] { return loupe.imageShown(); }));
  auto asked = [&](int index, const char* size) {
    int n = 0;
    for (const auto& r : fake.requests("GET", "api/thumbnail")) {
      n += r.query.value(0).second == photos[static_cast<size_t>(index)].path && r.query.value(1).second == size;
    }
    return n;
  };
  // The small copies are in memory, as the filmstrip's are.
  for (const CullPhoto& photo : photos) await(ThumbnailLoader::shared().image(store.thumbnailURL(photo.path, 240)));
  ASSERT_TRUE(runUntil([&] { return !loupe.stepNowIsQuick(); }));

  // Twelve quick steps: each shows a picture at once; none of the photos passed is rendered sharp.
  for (int step = 1; step <= 12; ++step) {
    store.stepPhoto(1);
    EXPECT_TRUE(loupe.pictureShown()) << step;
    QApplication::processEvents();
  }
  EXPECT_EQ(store.currentPhotoPath(), photos[12].path);
  EXPECT_EQ(loupe.imageUrl(), store.thumbnailURL(photos[12].path, 2600));
  for (int index = 4; index <= 12; ++index) EXPECT_EQ(asked(index, "2600"), 0) << index;

  // The key rests: the photo it stopped on comes sharp, and the next ones are asked for.
  ASSERT_TRUE(runUntil([&] { return loupe.imageShown(); }));
  EXPECT_EQ(asked(12, "2600"), 1);
  ASSERT_TRUE(runUntil([&] { return asked(13, "2600") == 1 && asked(14, "2600") == 1; }));
  // So a single step after a pause finds the next photo sharp at once.
  ASSERT_TRUE(runUntil([&] {
    return !ThumbnailLoader::syncCachedImage(store.thumbnailURL(photos[13].path, 2600)).isNull() &&
           !loupe.stepNowIsQuick();
  }));
  store.stepPhoto(1);
  EXPECT_TRUE(loupe.imageShown());

  // Held back the other way: the same, the photos behind asked for once it rests.
  ASSERT_TRUE(runUntil([&] { return !loupe.stepNowIsQuick(); }));
  for (int step = 0; step < 5; ++step) {
    store.stepPhoto(-1);
    QApplication::processEvents();
  }
  EXPECT_EQ(store.currentPhotoPath(), photos[8].path);
  ASSERT_TRUE(runUntil([&] { return loupe.imageShown(); }));
  ASSERT_TRUE(runUntil([&] { return asked(7, "2600") == 1 && asked(6, "2600") == 1; }));
}

// While the photo is on its way the stage shows a turning spinner; a photo the service cannot
// render shows the warning symbol, not an empty dark stage.
TEST_F(CullLoupeViewTest, TheStageSpinsWhileThePhotoLoadsAndWarnsWhenNothingCame) {
  fake.on("GET", "api/thumbnail", {200, jpeg(64, 48), std::chrono::milliseconds(2500), "image/jpeg"});
  open(sessionOf("W", {2}));
  CullLoupeView loupe(store, shortcuts);
  loupe.resize(1200, 760);
  loupe.show();
  QApplication::processEvents();
  EXPECT_EQ(loupe.stageState(), CullLoupeView::StageState::loading);
  EXPECT_TRUE(loupe.isSpinning());
  ASSERT_TRUE(runUntil([&] { return loupe.stageState() == CullLoupeView::StageState::picture; }));
  ASSERT_TRUE(runUntil([&] { return !loupe.isSpinning(); }));

  // Another session whose photos the service cannot render, small copies included.
  fake.on("GET", "api/thumbnail", {404, "{}"});
  open(sessionOf("F", {2}));
  ASSERT_TRUE(runUntil([&] { return loupe.stageState() == CullLoupeView::StageState::failed; }));
  ASSERT_TRUE(runUntil([&] { return !loupe.isSpinning(); }));
  // The overlay still names the photo and offers its buttons.
  EXPECT_TRUE(loupe.hits().find("zoom"));
}

TEST(CullTimeText, ADateAndATimeApartGetHyphensAnythingElseStays) {
  const struct {
    const char* time;
    const char* text;
  } cases[] = {{"", "未知时间"},
               {"2024:05:01 08:30:00", "2024-05-01 08:30:00"},
               {"2024:05:01 08:30", "2024-05-01 08:30"},
               {"2024:05:01  08:30", "2024-05-01 08:30"},
               {"2024:05:01T08:30:00", "2024:05:01T08:30:00"},
               {"2024:05:01 08:30:00 +08:00", "2024:05:01 08:30:00 +08:00"}};
  for (const auto& c : cases) EXPECT_EQ(cullTimeText(QString::fromUtf8(c.time)), QString::fromUtf8(c.text)) << c.time;
}

}  // namespace
