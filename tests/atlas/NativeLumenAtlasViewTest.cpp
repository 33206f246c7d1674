/*
 * Sends mouse, leave and accessibility events to the real atlas view and checks that its stage,
 * card, film sheet and header agree with the one store they share. loadLibrary() gives that store
 * two cameras with two stacks each, and show() lays the view out, which must happen before any
 * point or rectangle is taken from it. Hovering changes what the stage and card show, while only a
 * selection changes the sheet. Previews, gallery visits and reviews leave through callbacks that
 * the fixture records. The last tests follow a poster export through its save dialog, including a
 * page deleted on the way.
 */
#include "atlas/LumenAstrolabeStage.h"
#include "atlas/LumenAtlasHeaderBar.h"
#include "atlas/LumenDimensionSwitcher.h"
#include "atlas/LumenExportBanner.h"
#include "atlas/LumenFilmContactSheet.h"
#include "atlas/LumenFilmFrameTile.h"
#include "atlas/LumenSegmentRowList.h"
#include "atlas/LumenTelemetryCard.h"
#include "atlas/NativeLumenAtlasStore.h"
#include "atlas/NativeLumenAtlasView.h"

#include "core/NativeEngine.h"
#include "core/Paths.h"
#include "design/DSPillButton.h"
#include "gallery/NativeGalleryStore.h"

#include "AtlasHarness.h"
#include "EventLoop.h"
#include "FakeService.h"
#include "GalleryJson.h"
#include "QStringPrinter.h"
#include "Settle.h"
#include "TestEngine.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QFileInfo>
#include <QJsonArray>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

void mouse(QWidget* target, QEvent::Type type, QPointF at) {
  // Qt separates the button that caused an event from those held after it: a move has no cause, a
  // press holds the left button, and a release names it but holds none.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
  QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
  // sendEvent() delivers before it returns, so a test can check the store on the next line.
  QApplication::sendEvent(target, &event);
}

void click(QWidget* target, QPointF at) {
  mouse(target, QEvent::MouseButtonPress, at);
  mouse(target, QEvent::MouseButtonRelease, at);
}

// Sending events by hand never moves the real pointer, so leaving a widget has to be sent as well.
void leave(QWidget* target) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(target, &event);
}

class NativeLumenAtlasViewTest : public ::testing::Test {
 protected:
  void SetUp() override { service.on("GET", "api/thumbnail", {200, AtlasHarness::jpeg(QColor(40, 160, 90)), 0ms, "image/jpeg"}); }
  void loadLibrary() {
    const QJsonArray stacks = GalleryJson::stacks("s", 0, 4, [](GalleryJson::Stack& s, int i) {
      s.more["camera"] = i < 2 ? "Canon EOS R5" : "X-T5";
      // Only s3 has a RAW file, which lets a test check that the flag reaches the frame's stack.
      if (i == 3) s.rawInfo = QJsonObject{{"path", "/lib/s3.dng"}, {"name", "s3.dng"}, {"ext", "dng"}, {"size_mb", 20.0}};
    });
    const QJsonObject facets{{"cameras", QJsonObject{{"Canon EOS R5", 2}, {"X-T5", 2}}}};
    service.on("GET", "api/gallery",
               GalleryJson::reply(GalleryJson::page(stacks, 4, {{"facets", facets}, {"total_files", 4}})));
    gallery.reload();
    ASSERT_TRUE(runUntil([&] { return gallery.stacks().size() == 4; }));
    // Selects the first camera arc, Canon EOS R5, whose stacks are s0 and s1.
    store.setDimension(LumenDimension::camera);
    settle();
  }
  void show() {
    // A fixed size keeps the positions of arcs, rows and chips the same from run to run.
    view.resize(1300, 900);
    view.show();
    settle();
  }
  // What was asked of the service and of the workers has come back and been shown.
  static void settle() { ASSERT_TRUE(runUntilIdle()); }
  // A point on an arc's band, at its middle angle and resting radius.
  QPointF onArc(const QString& id) const {
    for (const LumenSegment& s : store.segments()) {
      if (s.id != id) continue;
      // Degrees to radians. Widget coordinates grow downwards, so a middle angle of 90 gives the
      // point 150 straight below the centre.
      const double r = s.midAngle() * M_PI / 180;
      return view.stage()->stageCentre() + QPointF(std::cos(r), std::sin(r)) * 150;
    }
    // An unknown id yields the null point, the widget's top left corner.
    return {};
  }

  AtlasHarness harness;
  FakeService& service = harness.service;
  NativeEngine& engine = harness.engine;
  NativeGalleryStore& gallery = harness.gallery;
  // Declared before the view, which uses it until it is destroyed; the lists and the counter that
  // the callbacks write to also come first.
  NativeLumenAtlasStore store{engine, gallery};
  std::vector<std::pair<LumenDimension, QString>> opened;
  int reviews = 0;
  std::vector<QString> previewed;
  std::vector<QString> revealed;
  // The callbacks stand in for the window: gallery visits, reviews and previews are only noted
  // down, and nothing else happens.
  NativeLumenAtlasView view{store,
                            [this](LumenDimension d, const QString& id) { opened.emplace_back(d, id); },
                            [this] { ++reviews; },
                            [this](const GalleryStack& stack) { previewed.push_back(stack.stackId); }};
};

TEST_F(NativeLumenAtlasViewTest, HoveringAnArcMakesItActiveEverywhereAndAClickSelectsIt) {
  loadLibrary();
  show();
  LumenAstrolabeStage* stage = view.stage();
  EXPECT_EQ(view.card()->titleText(), QStringLiteral("Canon EOS R5"));
  EXPECT_EQ(view.contactSheet()->titleText(), QStringLiteral("「Canon EOS R5」实拍底片印样"));

  mouse(stage, QEvent::MouseMove, onArc("X-T5"));
  EXPECT_EQ(store.hoveredSegmentId(), QStringLiteral("X-T5"));
  EXPECT_EQ(view.card()->titleText(), QStringLiteral("X-T5"));
  // X-T5 has 2 of the 4 stacks, hence 50.0%.
  EXPECT_EQ(view.card()->shareText(), QStringLiteral("占此维度的 50.0% · 点击条目切换底片"));
  EXPECT_EQ(view.contactSheet()->titleText(), QStringLiteral("「Canon EOS R5」实拍底片印样"));  // the sheet follows clicks only
  // The dial turns over time, so the test waits until it is within 0.05 of the target for the
  // hovered arc's middle angle.
  ASSERT_TRUE(runUntil([&] { return std::abs(stage->dialRotation() - LumenAstrolabeStage::dialRotationTarget(store.activeSegment()->midAngle())) < 0.05; }));

  // The inside of the arc's square is no hit; the disc there is.
  mouse(stage, QEvent::MouseMove, stage->stageCentre() + QPointF(0, 60));
  EXPECT_FALSE(store.hoveredSegmentId());
  EXPECT_TRUE(store.irisHover());

  click(stage, onArc("X-T5"));
  EXPECT_EQ(store.selectedSegmentId(), QStringLiteral("X-T5"));
  // Hovering raised no spark; this one comes from the click.
  EXPECT_EQ(store.sparkToken(), 1);
  settle();
  EXPECT_EQ(view.contactSheet()->titleText(), QStringLiteral("「X-T5」实拍底片印样"));
  const auto tiles = view.contactSheet()->tiles();
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(tiles[0]->frameCode(), QStringLiteral("01A"));
  // X-T5 owns s2 and s3, so the second frame is s3, the one with a RAW file.
  EXPECT_EQ(tiles[1]->stack().stackId, QStringLiteral("s3"));
  EXPECT_TRUE(tiles[1]->stack().hasRaw);
  ASSERT_TRUE(runUntil([&] { return !tiles[0]->image().isNull(); }));

  // One leave has to clear both kinds of hover, the arc's and the disc's.
  leave(stage);
  EXPECT_FALSE(store.hoveredSegmentId());
  EXPECT_FALSE(store.irisHover());

  // The disc previews the sheet's first stack; a frame its own.
  click(stage, stage->stageCentre());
  // A frame opens its own stack wherever it is clicked, so a point near its corner will do.
  click(tiles[1], QPointF(20, 20));
  EXPECT_EQ(previewed, (std::vector<QString>{"s2", "s3"}));
}

TEST_F(NativeLumenAtlasViewTest, CardRowsSelectAndItsButtonsLeaveForTheLibraryAndTheDeck) {
  loadLibrary();
  show();
  LumenSegmentRowList* rows = view.card()->rows();
  // Rows follow the order of the arcs: row 1 is the second camera, X-T5.
  mouse(rows, QEvent::MouseMove, rows->rowRect(1).center());
  EXPECT_EQ(store.hoveredSegmentId(), QStringLiteral("X-T5"));
  EXPECT_EQ(view.card()->galleryButton()->text(), QStringLiteral("在照片库中查看「X-T5」"));
  click(rows, rows->rowRect(1).center());
  EXPECT_EQ(store.selectedSegmentId(), QStringLiteral("X-T5"));
  // A click on a row selects and ends the hover, although the pointer is still over the row.
  EXPECT_FALSE(store.hoveredSegmentId());
  leave(rows);
  // Nothing is hovered now, so the button acts on the selected arc.
  view.card()->galleryButton()->click();
  view.card()->reviewButton()->click();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].first, LumenDimension::camera);
  EXPECT_EQ(opened[0].second, QStringLiteral("X-T5"));
  EXPECT_EQ(reviews, 1);
  // A share of 0.001 would give an almost invisible bar; the width does not go below 8.
  EXPECT_EQ(LumenSegmentRowList::barWidth(0.001), 8);

  // The chips switch the dimension and select its first arc.
  auto* chips = view.header()->switcher();
  click(chips, chips->chipRect(LumenDimension::scene).center());
  EXPECT_EQ(store.dimension(), LumenDimension::scene);
}

TEST_F(NativeLumenAtlasViewTest, ChipsRowsAndFramesAreButtonsForAssistiveTechnology) {
  loadLibrary();
  show();
  // Looks only at direct children and accepts a null parent; a name that is not found gives null,
  // which callers have to check before use.
  const auto childNamed = [](QAccessibleInterface* parent, const QString& name) -> QAccessibleInterface* {
    for (int i = 0; parent && i < parent->childCount(); ++i) {
      QAccessibleInterface* child = parent->child(i);
      if (child && child->text(QAccessible::Name) == name) return child;
    }
    return nullptr;
  };
  const auto press = [](QAccessibleInterface* item) {
    QAccessibleActionInterface* actions = item->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_FALSE(actions->actionNames().isEmpty());
    // Triggers the first action the item offers, as a screen reader would, with no mouse event
    // involved.
    actions->doAction(actions->actionNames().front());
  };

  // The three dimension chips: the current one checked; pressing one switches to it.
  QAccessibleInterface* chips = QAccessible::queryAccessibleInterface(view.header()->switcher());
  ASSERT_NE(chips, nullptr);
  QAccessibleInterface* camera = childNamed(chips, QStringLiteral("镜头铭牌"));
  QAccessibleInterface* scene = childNamed(chips, QStringLiteral("场景光谱"));
  ASSERT_TRUE(camera && scene && childNamed(chips, QStringLiteral("时间年轮")));
  EXPECT_EQ(scene->role(), QAccessible::Button);
  EXPECT_TRUE(camera->state().checked);
  EXPECT_FALSE(scene->state().checked);
  press(scene);
  EXPECT_EQ(store.dimension(), LumenDimension::scene);
  EXPECT_TRUE(childNamed(chips, QStringLiteral("场景光谱"))->state().checked);
  // The rows tested next are the cameras' again, so the dimension has to go back first.
  press(childNamed(chips, QStringLiteral("镜头铭牌")));
  settle();

  // The card's rows: label, count and share; a press selects the arc.
  QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(view.card()->rows());
  // The name joins label, count and share, so a changed count or a different number format would
  // make this lookup fail.
  QAccessibleInterface* xt5 = childNamed(rows, QStringLiteral("X-T5，2 组，50.0%"));
  ASSERT_NE(xt5, nullptr);
  EXPECT_FALSE(xt5->state().checked);
  press(xt5);
  EXPECT_EQ(store.selectedSegmentId(), QStringLiteral("X-T5"));
  EXPECT_TRUE(childNamed(rows, QStringLiteral("X-T5，2 组，50.0%"))->state().checked);
  // The sheet has to show the X-T5 frames before they are read below.
  settle();

  // A film frame: its code and caption; a press opens its preview.
  const auto tiles = view.contactSheet()->tiles();
  ASSERT_FALSE(tiles.empty());
  QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(tiles[0]);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->role(), QAccessible::Button);
  // The frame's code followed by its camera.
  EXPECT_EQ(frame->text(QAccessible::Name), QStringLiteral("01A X-T5"));
  press(frame);
  EXPECT_EQ(previewed, std::vector<QString>{tiles[0]->stack().stackId});
}

TEST_F(NativeLumenAtlasViewTest, TheChipTintGlidesAndANewHeroPhotoFadesIn) {
  loadLibrary();
  show();
  LumenDimensionSwitcher* chips = view.header()->switcher();
  EXPECT_EQ(chips->tintRect(), chips->chipRect(LumenDimension::camera));
  click(chips, chips->chipRect(LumenDimension::year).center());
  EXPECT_EQ(store.dimension(), LumenDimension::year);
  // The dimension changes at once, while the tint is still on its way to the new chip.
  EXPECT_TRUE(chips->isSliding());
  ASSERT_TRUE(runUntil([&] { return !chips->isSliding(); }));
  EXPECT_EQ(chips->tintRect(), chips->chipRect(LumenDimension::year));
  // The current chip changes nothing.
  click(chips, chips->chipRect(LumenDimension::year).center());
  EXPECT_FALSE(chips->isSliding());

  settle();

  // Another arc's photos bring another hero photo: it starts faded out and fades in.
  store.setDimension(LumenDimension::camera);
  // Lets the Canon arc's hero photo arrive before the connection below, so that its signal is not
  // recorded.
  settle();
  std::vector<qreal> atArrival;
  // Notes the fade at the moment of the signal; read later, it might already have finished. Qt
  // calls direct connections in the order they were made, so slots connected earlier have run by
  // then.
  QObject::connect(&store, &NativeLumenAtlasStore::heroImageChanged, &view,
                   [&] { atArrival.push_back(view.stage()->heroFadeProgress()); });
  click(view.card()->rows(), view.card()->rows()->rowRect(1).center());
  ASSERT_TRUE(runUntil([&] { return !atArrival.empty(); }));
  // Below 1 on arrival means that the new photo did not appear at full strength.
  EXPECT_LT(atArrival.back(), 1);
  ASSERT_TRUE(runUntil([&] { return view.stage()->heroFadeProgress() == 1; }));
}

TEST_F(NativeLumenAtlasViewTest, AnEmptyLibraryClaimsNoData) {
  // No loadLibrary() here: showing the view is what makes it ask, and the answer is an empty page.
  service.on("GET", "api/gallery", GalleryJson::reply(GalleryJson::page({})));
  show();
  ASSERT_TRUE(runUntil([&] { return service.count("GET", "api/gallery") > 0; }));
  settle();
  EXPECT_EQ(view.card()->titleText(), QStringLiteral("全部记忆"));
  EXPECT_FALSE(view.card()->galleryButton()->isVisible());
  EXPECT_TRUE(view.card()->reviewButton()->isVisible());
  EXPECT_EQ(view.card()->counterValue(), 0);
  EXPECT_EQ(view.contactSheet()->titleText(), QStringLiteral("精选胶片底片"));
  // With no photos the sheet draws six blank frames instead of staying bare.
  EXPECT_EQ(view.contactSheet()->emptyFrameCount(), 6);
  // This point would lie on the band if there were arcs; with none, nothing may be hit.
  EXPECT_FALSE(view.stage()->segmentAt(view.stage()->stageCentre() + QPointF(150, 0)));
  // The disc previews the sheet's first stack, and here there is none to hand over.
  click(view.stage(), view.stage()->stageCentre());
  EXPECT_TRUE(previewed.empty());
  EXPECT_TRUE(view.header()->totalsText().startsWith(QStringLiteral("0 次快门凝结 · ")));
}

TEST_F(NativeLumenAtlasViewTest, ExportSavesWhereChosenAndSaysWhenItCannot) {
  loadLibrary();
  show();
  // Notes the saved path instead of showing the file, and lets the test tell a successful export
  // from a failed one.
  view.setRevealer([this](const QString& path) { revealed.push_back(path); });
  QTemporaryDir folder;
  QDir(folder.path()).mkdir("locked");
  QFile::setPermissions(folder.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner);
  // Root writes into any folder; a folder whose place a file takes refuses everyone.
  const QString unwritable = ::geteuid() != 0 ? folder.filePath("locked") : folder.filePath("blocker");
  // A plain file called "blocker" makes "blocker/poster.png" impossible to create, whoever runs
  // the test.
  QFile blocker(folder.filePath("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The library takes in the whole home folder: the dialog starts outside it, so the poster is
  // not indexed as a photo of the library.
  service.on("GET", "api/watcher/roots",
             {200, R"({"roots":[{"root_path":")" + QDir::homePath().toUtf8() + R"(","mode":"full_mac","label":"home"}]})"});

  // Runs one whole export: click, wait for the render, choose the path in the dialog, accept, and
  // check that the button is usable again. A failed save has to pass the same checks as a good
  // one.
  const auto exportTo = [&](const QString& path) {
    view.header()->exportButton()->click();
    // The button is locked from the click on, so a second export cannot start while the first is
    // running.
    EXPECT_FALSE(view.header()->exportButton()->isEnabled());
    EXPECT_EQ(view.header()->exportButton()->text(), QStringLiteral("渲染展签中…"));
    EXPECT_TRUE(view.header()->exportButton()->isBusy());
    // The dialog opens only once the poster is rendered, and without blocking, or the test could
    // not reach into it.
    ASSERT_TRUE(runUntil([&] { return view.saveDialog() != nullptr; }));
    QFileDialog* dialog = view.saveDialog();
    EXPECT_TRUE(dialog->selectedFiles().front().endsWith(QStringLiteral("Orvane-光影年鉴-镜头铭牌.png")));
    EXPECT_EQ(dialog->directory().absolutePath(), Paths::dataDir() + QStringLiteral("/Exports"));
    dialog->setDirectory(QFileInfo(path).absolutePath());
    // Typed, as the user would: the name field has the focus.
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QFileInfo(path).fileName());
    // QFileDialog makes done() protected, but it is public in QDialog. The call is virtual, so the
    // file dialog's own version still runs.
    static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
    settle();
    EXPECT_TRUE(view.header()->exportButton()->isEnabled());
    EXPECT_FALSE(view.header()->exportButton()->isBusy());
  };

  // The failing save goes first: nothing may be revealed after it, and the next export shows that
  // the button recovered.
  exportTo(unwritable + "/poster.png");
  ASSERT_TRUE(store.exportBanner());
  EXPECT_TRUE(store.exportBanner()->startsWith(QStringLiteral("导出失败：")));
  EXPECT_TRUE(revealed.empty());
  exportTo(folder.filePath("poster.png"));
  EXPECT_EQ(store.exportBanner(), NativeLumenAtlasStore::kExportedBanner);
  EXPECT_EQ(view.banner()->text(), NativeLumenAtlasStore::kExportedBanner);
  EXPECT_EQ(revealed, std::vector<QString>{folder.filePath("poster.png")});
  // Reads the file back, so the check covers what was really written and not only the banner.
  EXPECT_EQ(QImage(folder.filePath("poster.png")).size(), QSize(1200, 1600));
}

// The page may go while its poster renders or while the save dialog is open (a new service
// rebuilds the pages; the store lives on): the export ends either way, and a save the user
// chose still happens.
TEST_F(NativeLumenAtlasViewTest, AnExportOutlivesItsPage) {
  loadLibrary();
  // Thumbnails now take 200 ms, which keeps the render going long enough for the page to be
  // deleted in the middle of it.
  service.on("GET", "api/thumbnail", {200, AtlasHarness::jpeg(QColor(40, 160, 90)), 200ms, "image/jpeg"});
  QWidget window;
  window.resize(1300, 900);
  // Makes a further page on the same store, owned by the window as its parent. Its callbacks do
  // nothing, since only the export matters here. A page deleted by hand takes itself off the
  // window's list of children.
  const auto page = [&] {
    auto* made = new NativeLumenAtlasView(store, [](LumenDimension, const QString&) {}, [] {}, [](const GalleryStack&) {});
    made->setParent(&window);
    made->resize(1300, 900);
    window.show();
    made->show();
    settle();
    return made;
  };

  NativeLumenAtlasView* rendering = page();
  rendering->header()->exportButton()->click();
  // Checked before the page goes; otherwise the wait below could pass without an export ever
  // having started.
  ASSERT_TRUE(store.isExportingPoster());
  delete rendering;
  ASSERT_TRUE(runUntil([&] { return !store.isExportingPoster(); })) << "the render's end finishes the export";

  NativeLumenAtlasView* asking = page();
  asking->header()->exportButton()->click();
  ASSERT_TRUE(runUntil([&] { return asking->saveDialog() != nullptr; }));
  // A QPointer turns null when its object is destroyed, so it shows whether the dialog went with
  // the page.
  QPointer<QFileDialog> dialog = asking->saveDialog();
  delete asking;
  ASSERT_TRUE(dialog) << "the dialog belongs to the window";
  QTemporaryDir folder;
  dialog->setDirectory(folder.path());
  dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("poster.png"));
  // Accepting now has to save the poster with the page already gone, so the work left to do can
  // depend only on what still lives, such as the store.
  static_cast<QDialog*>(dialog.data())->done(QDialog::Accepted);
  settle();
  // The store ends the export itself here, with no page left to do so.
  EXPECT_FALSE(store.isExportingPoster());
  EXPECT_EQ(QImage(folder.filePath("poster.png")).size(), QSize(1200, 1600));
  EXPECT_EQ(store.exportBanner(), NativeLumenAtlasStore::kExportedBanner);
}

}  // namespace
