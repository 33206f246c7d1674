/*
 * Drives the pro culling view, its toolbar, stages and filmstrip, and the bursts page around them,
 * against a fake service. A test loads groups into the store, shows the view or the page, acts
 * through the session, the store, a click or a key, and reads the widgets back. The session holds
 * the choice of frames, layout and zoom, and the store holds the kept sets. Tests call refreshNow
 * or run the event loop so that the widgets have caught up before they are read. Shared singletons
 * for shortcuts, appearance and hand-offs outlive a test and have to be put back.
 */
#include "bursts/BurstCapsuleButtonView.h"
#include "bursts/BurstExposureAssistBar.h"
#include "bursts/BurstGroupCellView.h"
#include "bursts/BurstMediaResolutionCoordinator.h"
#include "bursts/BurstProCompareStage.h"
#include "bursts/BurstProCullingSession.h"
#include "bursts/BurstProCullingView.h"
#include "bursts/BurstProFilmstrip.h"
#include "bursts/BurstProGroupChip.h"
#include "bursts/BurstProSurveyStage.h"
#include "bursts/BurstProToolbar.h"
#include "bursts/BurstShortcutConditions.h"
#include "bursts/NativeBurstsProStore.h"
#include "bursts/NativeBurstsStore.h"
#include "bursts/NativeBurstsTableView.h"
#include "bursts/NativeBurstsView.h"
#include "core/CrossModuleHandoffCoordinator.h"
#include "core/NativeColdCache.h"
#include "core/Paths.h"
#include "design/DSPillButton.h"
#include "design/DSSwitch.h"
#include "design/DS.h"
#include "design/Appearance.h"
#include "design/DSElidedLabel.h"
#include "design/DSSegmentedControl.h"
#include "gallery/NextStepHandoffMenu.h"

#include "EventLoop.h"
#include "FakeService.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QAccessible>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Names count from 1 while list indices count from 0, so entry 2 is IMG_3.JPG. The paths are made
// up; a test that needs readable files writes its own.
QStringList framePaths(const QString& folder, int count) {
  QStringList out;
  for (int i = 1; i <= count; ++i) out << QStringLiteral("/shots/%1/IMG_%2.JPG").arg(folder).arg(i);
  return out;
}

// Builds the service's reply with the first frame of a group as the one recommended to keep. Tests
// rely on this: that frame starts out kept and as the reference.
QByteArray listBody(const QList<QStringList>& groups) {
  QJsonArray out;
  for (const auto& g : groups) {
    QJsonArray frames;
    for (int i = 0; i < g.size(); ++i) {
      frames.append(QJsonObject{{"file_path", g[i]}, {"recommend_keep", i == 0 ? 1 : 0}, {"camera_model", "Canon EOS R5"}});
    }
    out.append(frames);
  }
  return QJsonDocument(QJsonObject{{"burst_groups", out}}).toJson(QJsonDocument::Compact);
}

// The order of the members matters: the store takes the service's address, proStore wraps the
// store, and the view is given store, proStore, session and resolver. As the last member, the view
// is destroyed first.
class BurstProCullingViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Groups cached by an earlier test must not be loaded in place of the fake service's.
    QDir(Paths::coldCacheDir()).removeRecursively();
    service.on("GET", "api/cache/revision-state", {.body = R"({"db_revision": 3})"});
    // These conditions are shared by the whole process and decide whether keys act, so an earlier
    // test's setting must not carry over.
    BurstShortcutConditions::shared().setActiveTabIsBursts(true);
    BurstShortcutConditions::shared().setTabTourActive(false);
  }
  void load(const QList<QStringList>& groups) {
    // Registering the route again replaces the former answer, so a test can call load a second
    // time to change the library.
    service.on("GET", "api/bursts", {.body = listBody(groups)});
    await(store.loadLibraryBursts(true));
    ASSERT_EQ(int(store.groups().size()), int(groups.size()));
  }
  // A view on screen in pro mode over the first group.
  BurstProCullingView& show(int width = 1500, int height = 900) {
    view = std::make_unique<BurstProCullingView>(store, proStore, session, &resolver);
    // Comes before show(): a view coming on screen puts its own group into the session when the
    // session's is not in the store.
    session.enterPro(proStore);
    view->resize(width, height);
    view->show();
    view->refreshNow();
    return *view;
  }
  // A reference into the store's list, to be used until the next load; copy what has to survive
  // it.
  const BurstSequenceGroup& group(int i = 0) { return store.groups()[size_t(i)]; }

  FakeService service;
  NativeBurstsStore store{service.baseUrl()};
  NativeBurstsProStore proStore{store};
  BurstProCullingSession session;
  BurstMediaResolutionCoordinator resolver;
  std::unique_ptr<BurstProCullingView> view;
};

}  // namespace

TEST_F(BurstProCullingViewTest, ToolbarReadsTheGroupItsKeptSetAndTheZoom) {
  load({framePaths("a", 3)});
  auto& v = show();
  BurstProToolbar& bar = v.toolbar();
  EXPECT_EQ(bar.chip().positionText(), "1/1 组 · 3 张");
  EXPECT_FALSE(bar.chip().previousButton().isEnabled());
  EXPECT_FALSE(bar.chip().nextButton().isEnabled());
  EXPECT_EQ(bar.keptReadout().text(), "保留 1/3");  // the recommended frame
  EXPECT_EQ(bar.trashButton().text(), "清理其余 2 张…");
  EXPECT_EQ(bar.zoomButton().text(), "1:1 细节");
  EXPECT_FALSE(bar.undoButton().isEnabled());
  EXPECT_FALSE(bar.pairButton().isEnabled());
  EXPECT_EQ(bar.pairButton().text(), "检测配对…");

  // With no frame kept, the clean-up button offers the whole group instead of the rest, and the
  // decision can be undone.
  session.clearAllKeep(group());
  v.refreshNow();
  EXPECT_EQ(bar.keptReadout().text(), "保留 0/3");
  EXPECT_EQ(bar.trashButton().text(), "清理整组…");
  EXPECT_TRUE(bar.undoButton().isEnabled());
  // Goes straight to the store and not through the session, so this also shows that the toolbar
  // follows a change made elsewhere. With 3 of 3 kept, nothing is left to clean up.
  store.keepAll(group());
  v.refreshNow();
  EXPECT_TRUE(bar.trashButton().isHidden());
  EXPECT_EQ(bar.handoffMenu().count(), 3);
  EXPECT_EQ(v.keptPathList(), framePaths("a", 3));

  // The zoom scale is relative to fit, so working out 1:1 takes both the image's pixel size and
  // the pane's size.
  session.toggleFitAndOneToOne(v.referencePixelSize(), v.comparePaneSize(), 1);
  v.refreshNow();
  EXPECT_EQ(bar.zoomButton().text(), "适合窗口");
  EXPECT_TRUE(bar.zoomButton().isActive());
  session.setLayout(BurstProLayoutMode::survey, group());
  v.refreshNow();
  EXPECT_TRUE(bar.zoomButton().isHidden());
  EXPECT_TRUE(bar.zoomReadout().isHidden());

  // Two decimals are shown until they would round up to 1.00, then one: 0.994 reads 0.99 and 0.995
  // reads 1.0.
  const struct {
    double zoom;
    QString text;
  } readouts[] = {{0.5, "0.50×"}, {0.995, "1.0×"}, {2, "2.0×"}, {0.994, "0.99×"}};
  for (const auto& r : readouts) EXPECT_EQ(BurstProToolbar::zoomReadoutText(r.zoom), r.text);
}

TEST_F(BurstProCullingViewTest, ToolbarDropsTheCameraThenSplitsInTwoRows) {
  load({framePaths("a", 3)});
  auto& v = show(1900);
  BurstProToolbar& bar = v.toolbar();
  EXPECT_EQ(bar.arrangement(), BurstProToolbar::Arrangement::A);
  EXPECT_TRUE(bar.chip().showsCamera());
  const int oneRow = bar.height();
  const int withCamera = bar.oneRowWidth(true);
  const int withoutCamera = bar.oneRowWidth(false);
  ASSERT_LT(withoutCamera, withCamera);

  const auto resizeTo = [&](int width) {
    v.resize(width, 900);
    ASSERT_TRUE(runUntil([&] { return bar.width() == width; }));
  };
  // Just too narrow for the row with the camera, so the camera goes and the row stays single.
  resizeTo(withCamera - 2);
  EXPECT_EQ(bar.arrangement(), BurstProToolbar::Arrangement::B);
  EXPECT_FALSE(bar.chip().showsCamera());
  // Now even the shorter row does not fit. Splitting it in two makes room to show the camera
  // again.
  resizeTo(withoutCamera - 2);
  EXPECT_EQ(bar.arrangement(), BurstProToolbar::Arrangement::C);
  EXPECT_TRUE(bar.chip().showsCamera());
  EXPECT_GT(bar.height(), oneRow);
  // The assists go to the second row.
  EXPECT_GT(bar.exposureButton().y(), bar.chip().y() + bar.chip().height());
}

TEST_F(BurstProCullingViewTest, GroupChipStepsWithinTheListAndTheViewFollowsTheStore) {
  load({framePaths("a", 3), framePaths("b", 4), framePaths("c", 2)});
  auto& v = show();
  EXPECT_EQ(v.activeGroupIndex(), 0);
  v.switchGroup(-1);  // already first
  EXPECT_EQ(session.activeGroupID(), group(0).id);
  // Clamped to the list: from index 0, a step of 5 ends at index 2, the last of three groups.
  v.switchGroup(+5);
  EXPECT_EQ(session.activeGroupID(), group(2).id);
  v.refreshNow();
  EXPECT_EQ(v.toolbar().chip().positionText(), "3/3 组 · 2 张");
  EXPECT_TRUE(v.toolbar().chip().previousButton().isEnabled());
  EXPECT_FALSE(v.toolbar().chip().nextButton().isEnabled());
  v.toolbar().chip().previousButton().click();
  EXPECT_EQ(session.activeGroupID(), group(1).id);

  // The session's group vanishes from the store: the view shows the store's first group,
  // without a word and without choosing it in the session while it stays on screen.
  const QString vanished = group(1).id;
  load({framePaths("a", 3), framePaths("c", 2)});
  QCoreApplication::processEvents();
  v.refreshNow();
  EXPECT_EQ(v.activeGroup()->id, group(0).id);
  EXPECT_EQ(v.toolbar().chip().positionText(), "1/2 组 · 3 张");
  EXPECT_EQ(session.activeGroupID(), vanished);
  EXPECT_FALSE(store.toastText().contains("已转到")) << store.toastText().toStdString();
  // Coming on screen again makes it the session's group.
  v.hide();
  v.show();
  EXPECT_EQ(session.activeGroupID(), group(0).id);
  load({});
  v.refreshNow();
  EXPECT_TRUE(v.isShowingEmptyState());
}

TEST_F(BurstProCullingViewTest, AsksTheMediaWorkersAboutTheFramesAroundTheFocus) {
  load({framePaths("a", 20)});
  auto& v = show();
  const QStringList all = framePaths("a", 20);
  // The role paths come first, then the frames around the focus.
  const auto window = [&] {
    // Roles that share a frame still take an entry apiece: focusing index 2 makes it both
    // candidate and focus, and together with the reference three entries are skipped.
    int roles = 0;
    for (const auto* p : {&session.referencePath(), &session.candidatePath(), &session.focusedPath()}) roles += p->has_value();
    return v.mediaResolutionPaths().mid(roles);
  };
  session.focus(all[2], group());
  // The window reaches 4 frames back and 7 ahead and is cut at the ends: from index 2 it is 0 to
  // 9, ten frames.
  EXPECT_EQ(window(), all.mid(0, 10));
  session.focus(all[15], group());
  // From index 15 the window would be 11 to 22, but the group ends at 19, so nine frames remain.
  EXPECT_EQ(window(), all.mid(11, 9));
  const QString before = v.mediaTaskIdentity();
  session.setPreferPairedRAW(true);
  EXPECT_NE(v.mediaTaskIdentity(), before);
}

TEST_F(BurstProCullingViewTest, CompareStagePicksItsFramesAndOffersItsActions) {
  load({framePaths("a", 3)});
  const auto& g = group();
  // A path that is absent or not in the group falls back: the reference to the first frame, the
  // candidate to the first frame that is not the reference. With reference index 2 and an unknown
  // candidate, that gives index 0.
  const struct {
    std::optional<QString> reference, candidate;
    int referenceIndex, candidateIndex;
  } cases[] = {
      {std::nullopt, std::nullopt, 0, 1},
      {"/elsewhere.jpg", std::nullopt, 0, 1},
      {g.frames[2].filePath, "/elsewhere.jpg", 2, 0},
      {g.frames[1].filePath, g.frames[2].filePath, 1, 2},
  };
  for (const auto& c : cases) {
    const auto* ref = BurstProCompareStage::referenceFrame(g, c.reference);
    const auto* cand = BurstProCompareStage::candidateFrame(g, c.candidate, ref);
    EXPECT_EQ(ref->filePath, g.frames[size_t(c.referenceIndex)].filePath);
    EXPECT_EQ(cand->filePath, g.frames[size_t(c.candidateIndex)].filePath);
  }
  BurstSequenceGroup single{"one", {g.frames[0]}};
  // With one frame there is no other to compare, so the candidate is null and callers must check
  // for it.
  EXPECT_EQ(BurstProCompareStage::candidateFrame(single, std::nullopt, &single.frames[0]), nullptr);
  // A stage that is too small gets the least pane size, 240 by 200. At 1036 by 564, two panes of
  // 500 take 1000 of the width and leave 36, and 64 of the height goes elsewhere.
  EXPECT_EQ(BurstProCompareStage::paneSizeFor({300, 150}), QSizeF(240, 200));
  EXPECT_EQ(BurstProCompareStage::paneSizeFor({1036, 564}), QSizeF(500, 500));

  auto& v = show();
  BurstProCompareStage& stage = v.compareStage();
  ASSERT_NE(stage.promoteButton(), nullptr);
  EXPECT_TRUE(stage.headerText(true).startsWith("固定参考图 · IMG_1.JPG"));
  EXPECT_TRUE(stage.headerText(false).startsWith("当前候选图 · IMG_2.JPG"));
  // True asks for the reference pane and false for the candidate's. The reference is the
  // recommended frame, which starts out kept.
  EXPECT_EQ(stage.keepButton(true).text(), "已保留");
  EXPECT_EQ(stage.keepButton(false).text(), "保留");
  stage.keepButton(false).click();
  v.refreshNow();
  EXPECT_EQ(stage.keepButton(false).text(), "已保留");
  EXPECT_TRUE(store.keptPaths(g).contains(g.frames[1].filePath));
  stage.promoteButton()->click();
  EXPECT_EQ(session.referencePath(), g.frames[1].filePath);
  // The panes are measured for the zoom.
  const QSizeF pane = v.comparePaneSize();
  // The 1:1 zoom is worked out from the pane size, so a size left over from before the resize
  // would give a wrong scale.
  v.resize(1100, 700);
  QCoreApplication::processEvents();
  EXPECT_NE(v.comparePaneSize(), pane);
  EXPECT_GE(v.comparePaneSize().width(), 200);
}

TEST_F(BurstProCullingViewTest, SurveyTakesFramesOutRefillsAndEmpties) {
  const struct {
    int tiles;
    int height;
  } heights[] = {{1, 360}, {2, 360}, {3, 235}, {4, 235}, {5, 195}, {6, 195}};
  // One or two tiles get 360, three or four 235, and five or six 195; six is the most the pool
  // holds.
  for (const auto& h : heights) EXPECT_EQ(BurstProSurveyStage::imageHeight(h.tiles), h.height);

  load({framePaths("a", 8)});
  auto& v = show();
  const auto& g = group();
  session.setLayout(BurstProLayoutMode::survey, g);
  v.refreshNow();
  BurstProSurveyStage& stage = v.surveyStage();
  ASSERT_EQ(stage.tiles().size(), 6);
  EXPECT_EQ(stage.columnCount(), 3);
  EXPECT_EQ(stage.headerText(), "多图淘汰（当前对比 6 张）· 「移出对比」仅取消保留，不立即删除磁盘文件");
  EXPECT_EQ(stage.tiles()[0]->imageHeight(), 195);
  // The name is cut from the whole name at every width: narrowing cuts it, widening brings it back.
  {
    BurstProSurveyStage::Tile& named = *stage.tiles()[0];
    ASSERT_TRUE(runUntil([&] { return named.nameLabel().isVisible(); }));
    const QString whole = named.nameLabel().fullText();
    EXPECT_FALSE(whole.isEmpty());
    const QSize wide = named.size();
    // Resized by hand, so the label alone decides what to cut. Narrowing twice before widening
    // shows that the text is not cut from one already cut.
    named.resize(150, wide.height());
    EXPECT_TRUE(named.nameLabel().isElided()) << named.nameLabel().text().toStdString();
    named.resize(120, wide.height());
    named.resize(wide);
    EXPECT_EQ(named.nameLabel().text(), whole);
  }

  // Taking out a kept frame drops it from the kept set; nothing else changes.
  const QString kept = g.frames[0].filePath;
  // Tiles stand in the order of the pool, so an index into one serves for the other.
  auto* tile = stage.tiles()[session.surveyPaths().indexOf(kept)];
  EXPECT_TRUE(tile->isKept());
  tile->excludeButton().click();
  // It fades out first, then leaves the pool.
  ASSERT_TRUE(runUntil([&] { return !session.surveyPaths().contains(kept); }));
  v.refreshNow();
  EXPECT_EQ(stage.tiles().size(), 5);
  EXPECT_FALSE(store.keptPaths(g).contains(kept));
  // The frame taken out was the only one kept, so there is nothing left to clear.
  EXPECT_FALSE(stage.clearKeepButton().isEnabled());

  // A click focuses; "对比" focuses and switches to compare.
  auto* first = stage.tiles()[0];
  QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, QPoint(first->width() / 2, 40));
  EXPECT_EQ(session.focusedPath(), first->path());
  v.refreshNow();
  EXPECT_TRUE(stage.tiles()[0]->isFocused());
  EXPECT_EQ(session.layoutMode(), BurstProLayoutMode::survey);

  while (!session.surveyPaths().isEmpty()) session.excludeSurveyCandidate(session.surveyPaths().front(), g);
  v.refreshNow();
  EXPECT_TRUE(stage.isShowingEmptyState());
  EXPECT_EQ(stage.emptyTitle(), "当前对比池已全部移出（已保留 0 张）");
  EXPECT_FALSE(stage.emptyUndoButton().isHidden());
  // Brings back the frame excluded last and nothing more, hence one tile.
  stage.emptyUndoButton().click();
  v.refreshNow();
  EXPECT_FALSE(stage.isShowingEmptyState());
  EXPECT_EQ(stage.tiles().size(), 1);
  // click() works on a hidden button as long as it is enabled, so it does not matter that the
  // empty state is gone. The reset draws on the whole group again and fills six places.
  stage.emptyResetButton().click();
  v.refreshNow();
  EXPECT_EQ(stage.tiles().size(), 6);

  // Copied first, because the click leaves the survey layout and the check should not depend on
  // the tile after that.
  const QString path = stage.tiles()[2]->path();
  stage.tiles()[2]->compareButton().click();
  EXPECT_EQ(session.focusedPath(), path);
  EXPECT_EQ(session.layoutMode(), BurstProLayoutMode::compare);
}

TEST_F(BurstProCullingViewTest, FilmstripMarksAndFocusesFrames) {
  load({framePaths("a", 40)});
  auto& v = show();
  const auto& g = group();
  session.focus(g.frames[3].filePath, g);
  store.toggleKeep(g.id, g.frames[0].filePath);  // the recommended one: no longer kept
  store.toggleKeep(g.id, g.frames[1].filePath);
  v.refreshNow();
  const auto& items = v.filmstrip().items();
  ASSERT_EQ(items.size(), 40);
  // Frame 0 stays the reference without being kept: the two marks are independent.
  EXPECT_TRUE(items[0].reference);
  EXPECT_FALSE(items[0].kept);
  EXPECT_TRUE(items[1].kept);
  EXPECT_EQ(items[1].tooltip, "IMG_2.JPG · 已保留");
  EXPECT_EQ(items[2].tooltip, "IMG_3.JPG · 未保留");
  EXPECT_TRUE(items[3].focused);
  // Forty thumbnails do not fit, so the strip can scroll and the check of the scroll position
  // below means something.
  EXPECT_GT(v.filmstrip().row().width(), v.filmstrip().scrollArea().viewport()->width());
  QTest::mouseClick(&v.filmstrip().row(), Qt::LeftButton, Qt::NoModifier, v.filmstrip().itemRect(5).center());
  EXPECT_EQ(session.focusedPath(), g.frames[5].filePath);
  // Frame 5 was already in view, so focusing it must not move the strip.
  EXPECT_EQ(v.filmstrip().scrollArea().horizontalScrollBar()->value(), 0);

  // Each thumbnail is a button for assistive technology, named by its tooltip.
  QAccessibleInterface* row = QAccessible::queryAccessibleInterface(&v.filmstrip().row());
  ASSERT_TRUE(row);
  ASSERT_EQ(row->childCount(), 40);
  EXPECT_EQ(row->child(1)->role(), QAccessible::Button);
  EXPECT_EQ(row->child(1)->text(QAccessible::Name), "IMG_2.JPG · 已保留");
  // Goes through the accessibility action with no mouse event, as a screen reader would. Child
  // indices match frame indices.
  row->child(7)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(session.focusedPath(), g.frames[7].filePath);
}

// "标记后下一张" is a switch; the toolbar's texts and symbols follow a switch to dark.
TEST_F(BurstProCullingViewTest, ToolbarSwitchAndColoursFollowTheAppearance) {
  // The colours are compared with the light values first, so the mode is set here and not taken
  // from an earlier test.
  Appearance::shared().setMode(QStringLiteral("light"));
  load({framePaths("a", 3)});
  auto& v = show();
  BurstProToolbar& bar = v.toolbar();
  DSSwitch& advance = bar.autoAdvance();
  EXPECT_EQ(advance.text(), "标记后下一张");
  EXPECT_EQ(advance.toolTip(), "勾选或取消保留后自动跳到下一张候选");
  const bool before = session.autoAdvanceAfterMark();
  QTest::mouseClick(&advance, Qt::LeftButton);
  EXPECT_NE(session.autoAdvanceAfterMark(), before);

  EXPECT_EQ(bar.keptReadout().palette().color(QPalette::WindowText), DS::Color::success.resolve(false));
  EXPECT_EQ(bar.zoomReadout().palette().color(QPalette::WindowText), DS::System::secondaryLabel.resolve(false));
  Appearance::shared().setMode(QStringLiteral("dark"));
  // Lets the widgets handle the change before their colours are read. No refreshNow is called, so
  // the new colours must come from the appearance change itself.
  QApplication::processEvents();
  EXPECT_EQ(bar.keptReadout().palette().color(QPalette::WindowText), DS::Color::success.resolve(true));
  EXPECT_EQ(bar.zoomReadout().palette().color(QPalette::WindowText), DS::System::secondaryLabel.resolve(true));
  const QImage chevron = bar.chip().nextButton().icon().pixmap(11, 11).toImage();
  int bright = 0;
  for (int y = 0; y < chevron.height(); ++y) {
    // Transparent pixels say nothing about the stroke and are left out; a drawn pixel counts as
    // bright above a grey of 160 out of 255.
    for (int x = 0; x < chevron.width(); ++x) bright += qAlpha(chevron.pixel(x, y)) > 0 && qGray(chevron.pixel(x, y)) > 160;
  }
  EXPECT_GT(bright, 0) << "the chevrons are drawn light on the dark bar";
  // The appearance is shared by the process, so later tests get light mode back.
  Appearance::shared().setMode(QStringLiteral("light"));
}

TEST_F(BurstProCullingViewTest, ExposureAidAnalysesTheFocusedBitmapAndClearsWhenOff) {
  // Every preview the service sends is white.
  QImage white(600, 400, QImage::Format_RGB32);
  // A new QImage has undefined pixels, so it has to be filled; one known value also makes the
  // statistics below predictable.
  white.fill(Qt::white);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  white.save(&buffer, "PNG");
  service.on("GET", "api/thumbnail", {.body = png, .contentType = "image/png"});
  // Real files, so the media workers find them readable and the panes load their previews.
  QTemporaryDir dir;
  QStringList files;
  for (int i = 1; i <= 3; ++i) {
    files << dir.filePath(QStringLiteral("IMG_%1.JPG").arg(i));
    QFile f(files.back());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("jpeg");
  }
  load({files});
  auto& v = show();
  const auto& g = group();
  session.focus(g.frames[1].filePath, g);
  v.refreshNow();
  ASSERT_TRUE(runUntil([&] { return v.candDecoded() && v.candDecoded()->path == g.frames[1].filePath; }, 30s));
  EXPECT_FALSE(v.exposureStats());
  session.setShowPreviewExposureAssist(true);
  v.refreshNow();
  ASSERT_TRUE(runUntil([&] { return v.exposureStats().has_value(); }));
  // Every pixel is at full brightness, so the whole picture counts as clipped. The 600 pixel wide
  // preview is sampled at a width of 240.
  EXPECT_DOUBLE_EQ(v.exposureStats()->highlightClipPercent, 100);
  EXPECT_EQ(v.exposureStats()->samplePixelWidth, 240);
  v.refreshNow();
  EXPECT_FALSE(v.exposureBar().isHidden());
  // All samples fall in the last of 64 bins, which gets a bar of 24; an empty bin still shows 2.
  EXPECT_DOUBLE_EQ(v.exposureBar().barHeights()[63], 24);
  EXPECT_DOUBLE_EQ(v.exposureBar().barHeights()[0], 2);
  // Hiding the bar is not enough: the statistics must go too, so that old ones are not there when
  // the aid is turned on again.
  session.setShowPreviewExposureAssist(false);
  v.refreshNow();
  EXPECT_FALSE(v.exposureStats());
  EXPECT_TRUE(v.exposureBar().isHidden());
}

// The bursts page enters pro culling for a group, a whole cull runs from the keyboard, keys
// stand aside while a confirmation is up or another tab is in front, and Escape leaves with
// the kept set in the store.
TEST_F(BurstProCullingViewTest, KeyboardCullThroughTheBurstsPage) {
  load({framePaths("a", 6), framePaths("b", 3)});
  // The page has a session of its own, so the checks go through page.proSession() and not the
  // fixture's session.
  NativeBurstsView page(store, {});
  page.setShowsDialogs(false);
  page.resize(1500, 900);
  page.show();
  QApplication::setActiveWindow(&page);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  EXPECT_FALSE(page.modeSwitch().isHidden());
  const BurstSequenceGroup g = group(0);
  const QStringList paths = framePaths("a", 6);

  page.enterPro(g, std::nullopt);
  ASSERT_EQ(page.content(), NativeBurstsView::Content::Pro);
  EXPECT_EQ(page.modeSwitch().selection().toInt(), int(BurstWorkspaceMode::pro));
  // Keys sent before the monitor is installed in the page's window would not reach the cull.
  ASSERT_TRUE(runUntil([&] { return page.proView().hostWindow() == &page && page.proView().keyMonitor().isInstalled(); }));
  // With both monitors installed, one key press could act in the list and in the cull.
  EXPECT_FALSE(page.browseKeyMonitor().isInstalled());
  auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&page, Qt::Key(key), modifiers);
    QCoreApplication::processEvents();
  };
  const auto kept = [&] { return store.keptPaths(g); };
  EXPECT_EQ(page.proSession().candidatePath(), paths[1]);

  press(Qt::Key_Right);
  EXPECT_EQ(page.proSession().candidatePath(), paths[2]);
  // P keeps index 2 and stays there. Right then moves to 3 and Return keeps it, which makes three
  // with the recommended index 0. If P moved on by itself, Return would keep index 4 instead.
  press(Qt::Key_P);
  press(Qt::Key_Right);
  press(Qt::Key_Return);
  EXPECT_EQ(kept(), QSet<QString>({paths[0], paths[2], paths[3]}));
  press(Qt::Key_X);  // compare: un-keeps the focused frame
  EXPECT_FALSE(kept().contains(paths[3]));
  // With Control, Z undoes the X; without it, Z toggles the zoom, as the presses below show.
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(kept().contains(paths[3]));
  // With Shift held, the arrow does not step, so the candidate stays on index 3.
  press(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(page.proSession().candidatePath(), paths[3]);
  // Swaps candidate 3 with reference 0 and leaves the focus on 3, the frame that the later P
  // presses are aimed at.
  press(Qt::Key_R);
  EXPECT_EQ(page.proSession().referencePath(), paths[3]);
  press(Qt::Key_Z);
  EXPECT_FALSE(page.proSession().viewport().isFitMode());
  press(Qt::Key_Z);
  EXPECT_TRUE(page.proSession().viewport().isFitMode());

  // While the Trash confirmation waits, or another tab is in front, no key acts.
  page.requestTrash(g);
  press(Qt::Key_P);
  EXPECT_TRUE(kept().contains(paths[3]));
  page.confirmTrash(false);
  BurstShortcutConditions::shared().setActiveTabIsBursts(false);
  press(Qt::Key_P);
  EXPECT_TRUE(kept().contains(paths[3]));
  BurstShortcutConditions::shared().setActiveTabIsBursts(true);

  press(Qt::Key_Escape);
  ASSERT_TRUE(runUntil([&] { return page.proSession().mode() == BurstWorkspaceMode::browse; }));
  EXPECT_EQ(page.content(), NativeBurstsView::Content::List);
  EXPECT_FALSE(page.proView().keyMonitor().isInstalled());
  EXPECT_EQ(kept(), QSet<QString>({paths[0], paths[2], paths[3]}));
  // The mode switch enters again, on the group culled last.
  page.modeSwitch().setSelection(QVariant::fromValue(int(BurstWorkspaceMode::pro)));
  emit page.modeSwitch().selectionChanged(QVariant::fromValue(int(BurstWorkspaceMode::pro)));
  EXPECT_EQ(page.content(), NativeBurstsView::Content::Pro);
  EXPECT_EQ(page.proSession().activeGroupID(), g.id);
}

// "专业对比" on a group other than the first opens that group, from a fresh page: the pro
// view comes on screen only once the session holds the chosen group.
TEST_F(BurstProCullingViewTest, ProButtonOfTheSecondGroupOpensTheSecondGroup) {
  load({framePaths("a", 3), framePaths("b", 4), framePaths("c", 2)});
  NativeBurstsView page(store, {});
  page.setShowsDialogs(false);
  page.resize(1500, 900);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  // The cell of a row may not exist yet when the window appears, so it is waited for before it is
  // used.
  ASSERT_TRUE(runUntil([&] { return page.table().cellForRow(1) != nullptr; }));
  BurstGroupCellView* cell = page.table().cellForRow(1);
  ASSERT_EQ(cell->currentGroup()->id, group(1).id);
  ASSERT_TRUE(cell->proButton()->isVisible());
  QTest::mouseClick(cell->proButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  ASSERT_EQ(page.content(), NativeBurstsView::Content::Pro);
  EXPECT_EQ(page.proSession().activeGroupID(), group(1).id);
  page.proView().refreshNow();
  EXPECT_EQ(page.proView().activeGroup()->id, group(1).id);
  EXPECT_EQ(page.proView().toolbar().chip().positionText(), "2/3 组 · 4 张");
  EXPECT_EQ(page.proSession().referencePath(), framePaths("b", 4)[0]);
}

// A hand-off arriving during pro culling over groups waits for the user, and the prompt names
// the pro mode; loading it leaves pro culling first. In browse mode with custom kept edits the
// prompt names the clean-up state.
TEST_F(BurstProCullingViewTest, HandoffDuringProCullingAsksFirstAndNamesTheMode) {
  load({framePaths("a", 3), framePaths("b", 4)});
  service.on("POST", "api/handoff/resolve",
             {.body = R"({"accepted_count": 1, "excluded_summary": "", "burst_groups": []})"});
  NativeBurstsView page(store, {});
  page.setShowsDialogs(false);
  page.resize(1500, 900);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  page.enterPro(group(1), std::nullopt);
  ASSERT_EQ(page.content(), NativeBurstsView::Content::Pro);
  // An unchanged revision later shows that the waiting hand-off has not replaced the groups.
  const auto before = store.groupsRevision();

  auto& handoffs = CrossModuleHandoffCoordinator::shared();
  handoffs.dispatch(HandoffSource::gallerySelection, HandoffTarget::bursts, {}, {"/shots/x/IMG_1.JPG", "/shots/x/IMG_2.JPG"});
  QCoreApplication::processEvents();
  ASSERT_TRUE(page.pendingIncomingHandoff());
  EXPECT_EQ(page.handoffPromptText(),
            "当前处于精挑对比模式。确认切换将只分析来自照片库选中的 2 项照片（不会修改你的磁盘文件）。");
  EXPECT_EQ(store.groupsRevision(), before);
  EXPECT_EQ(page.proSession().mode(), BurstWorkspaceMode::pro);

  // Pro mode has ended by the time this call returns, while the resolve request runs on and is
  // waited for below.
  page.answerHandoffPrompt(true);
  EXPECT_EQ(page.proSession().mode(), BurstWorkspaceMode::browse);
  ASSERT_TRUE(runUntil([&] { return store.activeHandoffToken().has_value() && !store.isResolvingHandoff(); }));

  // Browse mode with an edited kept set: the clean-up state is named.
  handoffs.clear(HandoffTarget::bursts);
  load({framePaths("a", 3)});
  // Index 0 is kept by recommendation; keeping index 2 as well makes the set a custom one, which
  // changes the wording of the prompt.
  store.toggleKeep(group(0).id, framePaths("a", 3)[2]);
  // A set the sender named after its session: the prompt names the kind of set.
  handoffs.dispatch(HandoffSource::cullKeptSet, HandoffTarget::bursts, "六月婚礼", {"/shots/y/IMG_1.JPG"});
  QCoreApplication::processEvents();
  ASSERT_TRUE(page.pendingIncomingHandoff());
  EXPECT_EQ(page.handoffPromptText(),
            "当前处于清理确认状态。确认切换将只分析来自选片台保留的 1 项照片（不会修改你的磁盘文件）。");
  page.answerHandoffPrompt(false);
  // Refusing must also remove the token, or the same hand-off could be offered again.
  EXPECT_FALSE(handoffs.token(HandoffTarget::bursts));
}

// A newer hand-off arriving while "加载流转连拍集合？" is open: the real prompt now shows the
// newer set, and its load button loads that one.
TEST_F(BurstProCullingViewTest, ANewerHandoffTakesOverTheOpenPrompt) {
  load({framePaths("a", 3), framePaths("b", 4)});
  service.on("POST", "api/handoff/resolve",
             {.body = R"({"accepted_count": 3, "excluded_summary": "", "burst_groups": []})"});
  // Dialogs are not turned off here, as the message box itself is under test.
  NativeBurstsView page(store, {});
  page.resize(1500, 900);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  page.enterPro(group(1), std::nullopt);
  // Looks for the box among the top-level windows by type, visibility and text, and gives null
  // while none is open.
  const auto prompt = []() -> QMessageBox* {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box && box->isVisible() && box->text() == "加载流转连拍集合？") return box;
    }
    return nullptr;
  };

  auto& handoffs = CrossModuleHandoffCoordinator::shared();
  handoffs.dispatch(HandoffSource::gallerySelection, HandoffTarget::bursts, {}, {"/shots/x/IMG_1.JPG", "/shots/x/IMG_2.JPG"});
  ASSERT_TRUE(runUntil([&] { return prompt() != nullptr; }));
  // A QPointer turns null when the box is deleted. The wait below uses that to tell the new box
  // from the first, since both carry the same text.
  const QPointer<QMessageBox> first = prompt();
  EXPECT_TRUE(first->informativeText().contains("照片库选中的 2 项照片")) << first->informativeText().toStdString();
  const QStringList newer{"/shots/y/IMG_1.JPG", "/shots/y/IMG_2.JPG", "/shots/y/IMG_3.JPG"};
  handoffs.dispatch(HandoffSource::cullKeptSet, HandoffTarget::bursts, {}, newer);
  ASSERT_TRUE(runUntil([&] { return !first && prompt() != nullptr; }));
  QMessageBox* second = prompt();
  EXPECT_TRUE(second->informativeText().contains("选片台保留的 3 项照片")) << second->informativeText().toStdString();
  ASSERT_TRUE(page.pendingIncomingHandoff());
  EXPECT_EQ(page.pendingIncomingHandoff()->inputCount, 3);

  // Found by its label, which must carry the new count of 3 and not the 2 of the first set.
  QAbstractButton* load = nullptr;
  for (QAbstractButton* b : second->buttons()) {
    if (b->text() == "加载新集合（3 张）") load = b;
  }
  ASSERT_TRUE(load);
  load->click();
  ASSERT_TRUE(runUntil([&] { return store.activeHandoffToken().has_value() && !store.isResolvingHandoff(); }));
  EXPECT_EQ(store.activeHandoffToken()->inputCount, 3);
  EXPECT_EQ(page.proSession().mode(), BurstWorkspaceMode::browse);
  // The faked reply says 3 whatever is sent, so the request itself is checked for the newer paths.
  const QJsonObject sent = QJsonDocument::fromJson(service.requests("POST", "api/handoff/resolve").back().body).object();
  EXPECT_EQ(sent.value("paths").toVariant().toStringList(), newer) << QJsonDocument(sent).toJson().toStdString();
  // The coordinator outlives the test, so its token must not reach a page created later.
  handoffs.clear(HandoffTarget::bursts);
}

// The folder panel says what the analysis does and does not do.
TEST_F(BurstProCullingViewTest, FolderPanelSaysTheLibraryIsNotChanged) {
  NativeBurstsView page(store, {});
  // This setting does not hold back the folder panel, which still opens below.
  page.setShowsDialogs(false);
  page.show();
  page.chooseBurstFolder();
  QFileDialog* panel = nullptr;
  // chooseBurstFolder returns before the panel is answered, so the panel is waited for and found
  // among the top-level windows.
  ASSERT_TRUE(runUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) panel = d;
    }
    return panel != nullptr;
  }));
  EXPECT_EQ(panel->windowTitle(), "选择要分析连拍的文件夹");
  auto* message = panel->findChild<QLabel*>("openPanel.message");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text(), "临时分析该文件夹里的连拍序列，不修改图库。");
  EXPECT_TRUE(message->isVisible());
  // Closes the panel without a choice and lets that be handled while the page still exists.
  panel->reject();
  QCoreApplication::processEvents();
}
