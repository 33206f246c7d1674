/*
 * Builds the atlas page through the workspace registry and checks what leaves it: filters on the
 * shared gallery, tab switches and photo previews. load() sets a canned gallery reply, reloads the
 * gallery, builds the page from its registry entry and turns it to the camera dimension. The tests
 * then press the page's own buttons and read the outcome from the gallery, the recorded tabs and
 * the recording presenter. The facets handed to load() decide whether the arcs stand for cameras
 * or for sources.
 */
#include "atlas/LumenFilmContactSheet.h"
#include "atlas/LumenFilmFrameTile.h"
#include "atlas/LumenTelemetryCard.h"
#include "atlas/NativeLumenAtlasStore.h"
#include "atlas/NativeLumenAtlasView.h"

#include "core/WorkspaceContext.h"
#include "core/WorkspacePresenter.h"
#include "core/WorkspaceRegistry.h"
#include "design/DSPillButton.h"

#include "AtlasHarness.h"
#include "EventLoop.h"
#include "GalleryJson.h"
#include "QStringPrinter.h"
#include "Settle.h"

#include <QApplication>
#include <QJsonArray>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;

// Keeps the stack id and raw flag of each preview request; the other overrides do nothing, so a
// test about sheets or prompts would need its own recording here.
class RecordingPresenter : public WorkspacePresenter {
 public:
  void presentSheet(const QString&, const QVariantMap&) override {}
  void dismissSheet(const QString&) override {}
  bool isSheetPresented(const QString&) const override { return false; }
  void presentPreview(const GalleryStack& stack, bool initiallyRaw) override { previews.emplace_back(stack.stackId, initiallyRaw); }
  void presentQuickLook(const GalleryStack&) override {}
  void showCardPrompt(QWidget*) override {}
  std::vector<std::pair<QString, bool>> previews;
};

// The workspace as the window builds it from the registry, with the window's gallery.
class LumenAtlasWorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before load(), which looks up the atlas tab's entry in this registry.
    NativeLumenAtlasView::registerWorkspace(registry);
    harness.service.on("GET", "api/thumbnail", {200, AtlasHarness::jpeg(Qt::gray), 0ms, "image/jpeg"});
  }
  void load(const QJsonObject& facets, bool withCameras) {
    const QJsonArray stacks = GalleryJson::stacks("s", 0, 3, [withCameras](GalleryJson::Stack& s, int) {
      s.more["source"] = "相机";
      if (withCameras) s.more["camera"] = "X-T5";
      // Each stack gets a RAW twin, so a preview with the flag false shows that the display photo
      // was chosen, not that there was no RAW to open.
      s.rawInfo = QJsonObject{{"path", "/lib/raw.dng"}, {"name", "raw.dng"}, {"ext", "dng"}, {"size_mb", 20.0}};
    });
    harness.service.on("GET", "api/gallery", GalleryJson::reply(GalleryJson::page(stacks, 3, {{"facets", facets}})));
    harness.gallery.reload();
    ASSERT_TRUE(runUntil([&] { return harness.gallery.stacks().size() == 3; }));
    page.reset(registry.entry(NativeTab::lumenAtlas).build(context));
    // A borrowed pointer into the widget that page owns; it is valid only as long as page is.
    view = qobject_cast<NativeLumenAtlasView*>(page.get());
    ASSERT_TRUE(view);
    view->resize(1300, 900);
    view->show();
    view->store().setDimension(LumenDimension::camera);
    ASSERT_TRUE(runUntilIdle());
  }

  // Order matters: context is initialised from the members above it, and members are destroyed in
  // reverse, so the page goes before the context, presenter and gallery.
  AtlasHarness harness;
  WorkspaceRegistry registry;
  QObject owner;
  RecordingPresenter presenter;
  std::vector<NativeTab> selected;
  // Both tab callbacks append to the same list, so selected tells which tab was asked for but not
  // through which callback.
  WorkspaceContext context{harness.engine, harness.gallery, [this](NativeTab tab) { selected.push_back(tab); }, [] {}, owner,
                           presenter, [this](NativeTab tab) { selected.push_back(tab); }};
  std::unique_ptr<QWidget> page;
  NativeLumenAtlasView* view = nullptr;
};

TEST_F(LumenAtlasWorkspaceTest, TheGalleryButtonFiltersTheLibraryByCameraAndFramesOpenTheirPhoto) {
  load({{"cameras", QJsonObject{{"X-T5", 3}}}}, true);
  ASSERT_TRUE(context.existingStore<NativeLumenAtlasStore>());
  view->card()->galleryButton()->click();
  EXPECT_EQ(selected, std::vector<NativeTab>{NativeTab::gallery});
  EXPECT_EQ(harness.gallery.filterMode(), GalleryFilterMode::camera);
  EXPECT_EQ(harness.gallery.cameraFilter(), QStringLiteral("X-T5"));

  const auto tiles = view->contactSheet()->tiles();
  ASSERT_EQ(tiles.size(), 3u);
  // A release names the button that went up, while the held buttons are already none.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), tiles[2]->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(tiles[2], &release);
  // The display photo, not its RAW twin.
  EXPECT_EQ(presenter.previews, (std::vector<std::pair<QString, bool>>{{"s2", false}}));
}

TEST_F(LumenAtlasWorkspaceTest, SourceArcsFilterTheLibraryBySource) {
  // With only sources in the facets, the camera dimension shows source arcs, so the same gallery
  // button now has to filter by source.
  load({{"sources", QJsonObject{{"相机", 3}}}}, false);
  view->card()->galleryButton()->click();
  EXPECT_EQ(harness.gallery.filterMode(), GalleryFilterMode::source);
  EXPECT_EQ(harness.gallery.sourceFilter(), QStringLiteral("相机"));
  view->card()->reviewButton()->click();
  // Only the last tab is compared, since the gallery button was clicked earlier in this test.
  EXPECT_EQ(selected.back(), NativeTab::review);
}

}  // namespace
