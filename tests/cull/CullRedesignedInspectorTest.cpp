/*
 * Checks the inspector panel by clicking where it reports its controls and reading the result back
 * from the store. The fixture opens a session against a fake server, and each test then builds an
 * inspector over the shared store and shortcut settings. Clicks change the current photo at once
 * while saves and analyses finish later, so the tests wait on the store before they look at
 * requests or the end of an analysis. The pure helpers for widths, paths and dates are tested
 * without a widget.
 */
#include "cull/CullInspectorCards.h"
#include "cull/CullRedesignedInspector.h"
#include "cull/CullShortcutSettings.h"

#include "CullViewFixture.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Inspector = CullRedesignedInspector;

TEST(CullInspectorHelpersTest, ProgressPathsAndFormats) {
  EXPECT_EQ(Inspector::progressWidth(0, 268), 0);
  // One photo in a thousand would be 0.268 pixels wide, so the width is raised to 6.
  EXPECT_EQ(Inspector::progressWidth(1.0 / 1000, 268), 6);  // a started review shows a stub
  EXPECT_EQ(Inspector::progressWidth(1, 268), 268);
  EXPECT_EQ(Inspector::progressWidth(1.4, 268), 268);  // never past the track
  // The clicked star comes first and the current rating second; clicking the star that equals the
  // rating returns 0.
  EXPECT_EQ(Inspector::ratingForStar(3, 3), 0);
  EXPECT_EQ(Inspector::ratingForStar(5, 3), 5);

  const struct {
    const char* path;
    const char* folder;
  } folders[] = {{"/home/u/Pictures/Trip/a.jpg", "~/Pictures/Trip"},
                 {"/media/u/Card/DCIM/a.jpg", "/media/u/Card/DCIM"},
                 {"/home/u/a.jpg", "~"},
                 {"/home/ub/x/a.jpg", "/home/ub/x"}};  // a sibling of the home folder stays whole
  for (const auto& f : folders) EXPECT_EQ(cullinspector::compactFolderPath(f.path, "/home/u"), f.folder) << f.path;
  EXPECT_EQ(cullinspector::formatText("/p/a.jpeg", false), "JPEG");
  EXPECT_EQ(cullinspector::formatText("/p/a.jpg", true), "RAW + JPEG");
  EXPECT_EQ(cullinspector::formatText("/p/noext", false), "—");
  EXPECT_EQ(cullinspector::shortDateOnly("  \n"), "—");
  EXPECT_EQ(cullinspector::shortDateOnly(" 2024-06-01 08:30:15\n"), "2024-06-01 08:30:15");
}

class CullRedesignedInspectorTest : public CullViewFixture {
 protected:
  void SetUp() override {
    CullViewFixture::SetUp();
    // The route carries the session id, so tests must open a session named "I" for their decisions
    // to be answered.
    fake.on("PATCH", "api/cull/session/I/decision", {200, culljson::decisionReply()});
  }
  void click(Inspector& inspector, const QString& id) {
    // Pending events run first so that the hit map reflects the last change; the pointer is looked
    // up afresh for every click.
    QApplication::processEvents();
    const CullHitMap::Hit* hit = inspector.hits().find(id);
    ASSERT_TRUE(hit) << id.toStdString();
    QTest::mouseClick(&inspector, Qt::LeftButton, {}, hit->rect.center().toPoint());
  }
  // Dereferences without a check, so a session with a current photo must be open.
  const CullPhoto& current() { return *store.currentPhoto(); }
  CullShortcutSettings shortcuts;
};

TEST_F(CullRedesignedInspectorTest, TilesStarsAndSwatchesDecideTheCurrentPhoto) {
  open(sessionOf("I", {2}));
  Inspector inspector(store, shortcuts);
  inspector.resize(318, 1400);
  inspector.show();

  click(inspector, "tile:pick");
  EXPECT_EQ(current().flag, "pick");
  click(inspector, "tile:pick");  // no toggle: the flag stays
  EXPECT_EQ(current().flag, "pick");

  click(inspector, "star:3");
  EXPECT_EQ(current().rating, 3);
  click(inspector, "star:3");  // the current rating clears
  EXPECT_EQ(current().rating, 0);
  click(inspector, "star:5");
  EXPECT_EQ(current().rating, 5);
  click(inspector, "clearRating");
  EXPECT_EQ(current().rating, 0);

  click(inspector, "swatch:green");
  EXPECT_EQ(current().color, "green");
  click(inspector, "swatch:blue");
  EXPECT_EQ(current().color, "blue");
  click(inspector, "swatch:blue");  // the current label clears
  EXPECT_EQ(current().color, "");
  // The clear control is gone once no colour is set, which shows after the pending update has run.
  QApplication::processEvents();
  EXPECT_FALSE(inspector.hits().find("clearColor"));

  // Hovering star 2 previews two stars; leaving shows the rating again.
  store.setRating(4);
  QApplication::processEvents();
  QTest::mouseMove(&inspector, inspector.hits().find("star:2")->rect.center().toPoint());
  EXPECT_EQ(inspector.hoveredStar(), 2);
  EXPECT_EQ(inspector.shownRating(), 2);
  QEvent leave(QEvent::Leave);
  // sendEvent delivers the leave event before it returns, so the rating can be read right after
  // it.
  QApplication::sendEvent(&inspector, &leave);
  EXPECT_EQ(inspector.shownRating(), 4);

  // Saving runs in the background. Just the last request body is compared, and it must carry the
  // rating of 4 set directly in the store.
  ASSERT_TRUE(runUntil([&] { return !store.isSaving(); }));
  const auto saves = bodies("PATCH", "api/cull/session/I/decision");
  ASSERT_FALSE(saves.empty());
  EXPECT_EQ(saves.back()["rating"].toInt(), 4);
}

TEST_F(CullRedesignedInspectorTest, AnalyseButtonOnlyForUnanalysedBursts) {
  // Makes one group of twelve photos and one of a single photo.
  open(sessionOf("I", {12, 1}));
  Inspector inspector(store, shortcuts);
  inspector.resize(318, 1400);
  inspector.show();
  QApplication::processEvents();
  EXPECT_TRUE(inspector.hits().find("analyze"));
  EXPECT_TRUE(inspector.hits().find("reveal"));

  store.openGroup(store.current()->groups[1]);
  QApplication::processEvents();
  EXPECT_FALSE(inspector.hits().find("analyze"));  // one photo needs no burst pick
  EXPECT_GT(inspector.contentHeight(), 500);
}

// While the group is analysed the analyse button turns a spinner (and takes no second
// press); it stops when the analysis ends.
TEST_F(CullRedesignedInspectorTest, AnalyseButtonSpinsWhileTheGroupIsAnalysed) {
  // The 300 ms delay keeps the analysis running long enough to be observed, and the 500 reply
  // makes it end in failure, so the spinner must stop on errors too.
  fake.on("POST", "api/cull/session/I/analyze", {500, R"({"detail":"x"})", std::chrono::milliseconds(300)});
  open(sessionOf("I", {12, 1}));
  Inspector inspector(store, shortcuts);
  inspector.resize(318, 1400);
  inspector.show();
  QApplication::processEvents();
  EXPECT_FALSE(inspector.isSpinning());
  store.analyzeCurrentGroup();
  ASSERT_TRUE(runUntil([&] { return store.isAnalyzing(); }));
  EXPECT_TRUE(inspector.isSpinning());
  QApplication::processEvents();
  // The button leaves the hit map while the group is analysed, which is what blocks a second
  // press.
  EXPECT_FALSE(inspector.hits().find("analyze"));
  ASSERT_TRUE(runUntil([&] { return !store.isAnalyzing(); }));
  EXPECT_FALSE(inspector.isSpinning());
}

}  // namespace
