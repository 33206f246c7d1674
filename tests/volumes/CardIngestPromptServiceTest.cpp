#include "volumes/CardIngestModule.h"
#include "volumes/CardIngestMountPromptBanner.h"
#include "volumes/CardIngestStore.h"

#include "base/Volumes.h"
#include "ingest/CameraCards.h"

#include "core/NativeEngine.h"
#include "core/Paths.h"
#include "core/WorkspaceContext.h"
#include "core/WorkspacePresenter.h"
#include "core/WorkspaceRegistry.h"
#include "design/DSPillButton.h"
#include "gallery/NativeGalleryStore.h"

#include "EventLoop.h"
#include "InProcessService.h"
#include "MediaFixtures.h"
#include "TestEngine.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;

class PromptPresenter : public WorkspacePresenter {
 public:
  void presentSheet(const QString& id, const QVariantMap&) override { sheets << id; }
  void dismissSheet(const QString&) override {}
  bool isSheetPresented(const QString& id) const override { return sheets.contains(id); }
  void presentPreview(const GalleryStack&, bool) override {}
  void presentQuickLook(const GalleryStack&) override {}
  // As the window does: the old prompt goes once the event that replaced it is over.
  void showCardPrompt(QWidget* widget) override {
    if (prompt == widget) return;
    if (prompt) prompt->deleteLater();
    prompt = widget;
  }
  ~PromptPresenter() override { delete prompt; }
  QStringList sheets;
  QPointer<QWidget> prompt;
};

// The memory-card prompt from a volume event through the real service's card list to the
// banner the window shows, and from the banner to the ingest sheet. The card is a folder in
// the service's card root (no mount is needed); the machine's mount table is not read.
class CardIngestPromptServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile::remove(Paths::dataDir() + "/native-gallery-snapshot.json");
    ASSERT_TRUE(tmp.isValid());
    root = tmp.path();
    card = root + "/cards/EOS_DIGITAL";
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE(fixtures::writeJpeg(card + QStringLiteral("/DCIM/100CANON/IMG_%1.JPG").arg(i), 16, 16));
    }
    ASSERT_TRUE(QDir().mkpath(root + "/media/USB/Documents"));
    ASSERT_TRUE(fixtures::writeFile(root + "/mountinfo", ""));
    orvane::Volumes::setSources({.mountInfo = (root + "/mountinfo").toStdString(),
                                 .userFolders = {(root + "/media/").toStdString()}});
    qputenv(orvane::CameraCards::kCardRootVariable, (root + "/cards").toUtf8());
    ASSERT_TRUE(QDir().mkpath(root + "/service"));
    service = std::make_unique<InProcessService>(root + "/service");
    ASSERT_TRUE(service->start());
    engine = std::make_unique<NativeEngine>(engineOptionsOver(service->url({}), root));
    gallery = std::make_unique<NativeGalleryStore>(service->url({}));
    context = std::make_unique<WorkspaceContext>(WorkspaceContext{
        *engine, *gallery, [](NativeTab) {}, [] {}, owner, presenter, [](NativeTab) {}});
    CardIngestModule::registerModule(registry);
  }
  void TearDown() override {
    delete presenter.prompt;
    context.reset();
    gallery.reset();
    engine.reset();
    service.reset();
    qunsetenv(orvane::CameraCards::kCardRootVariable);
    orvane::Volumes::setSources({});
  }
  // What the window does when the volume monitor reports a mount.
  void mounted(const QString& path) {
    for (const auto& handlers : registry.handlers()) {
      if (handlers.volumeChanged) handlers.volumeChanged(*context, {true, QFileInfo(path).fileName(), path});
    }
  }

  QTemporaryDir tmp;
  QString root, card;
  std::unique_ptr<InProcessService> service;
  std::unique_ptr<NativeEngine> engine;
  std::unique_ptr<NativeGalleryStore> gallery;
  QObject owner;
  PromptPresenter presenter;
  WorkspaceRegistry registry;
  std::unique_ptr<WorkspaceContext> context;
};

TEST_F(CardIngestPromptServiceTest, AMountedCameraCardShowsThePromptWhichOpensTheSheetOnIt) {
  // A volume that is no card of the service's list brings no prompt.
  mounted(root + "/media/USB");
  CardIngestStore& store = CardIngestModule::store(*context);
  ASSERT_TRUE(runUntil([&] { return !store.detectedCards().empty(); }, 10s));
  drainEvents();  // the list is read: a prompt would be decided with it
  EXPECT_FALSE(store.promptCard());
  EXPECT_FALSE(presenter.prompt);

  mounted(card);
  ASSERT_TRUE(runUntil([&] { return presenter.prompt != nullptr; }, 10s));
  auto* banner = qobject_cast<CardIngestMountPromptBanner*>(presenter.prompt.data());
  ASSERT_TRUE(banner);
  ASSERT_TRUE(store.promptCard());
  EXPECT_EQ(store.promptCard()->mountPath, card);
  EXPECT_EQ(CardIngestMountPromptBanner::titleText(*store.promptCard()), "检测到储存卡「EOS_DIGITAL」");
  EXPECT_EQ(CardIngestMountPromptBanner::subtitleText(*store.promptCard()),
            "约 3 个媒体文件 · 仅提示确认，不会自动复制或修改卡内容");

  banner->openButton()->click();
  EXPECT_EQ(presenter.sheets, QStringList{Sheets::cardIngest});
  EXPECT_EQ(store.sourcePath, card);
  EXPECT_TRUE(store.isSheetPresented());
  EXPECT_FALSE(presenter.prompt);  // hidden while the sheet is up
}

TEST_F(CardIngestPromptServiceTest, ADismissedCardIsNotOfferedAgainOnTheNextMount) {
  mounted(card);
  ASSERT_TRUE(runUntil([&] { return presenter.prompt != nullptr; }, 10s));
  auto* banner = qobject_cast<CardIngestMountPromptBanner*>(presenter.prompt.data());
  ASSERT_TRUE(banner);
  banner->dismissButton()->click();
  EXPECT_FALSE(presenter.prompt);
  // The store tells of each card list it has read; a prompt would be decided with it.
  QSignalSpy read(&CardIngestModule::store(*context), &CardIngestStore::changed);
  mounted(card);
  ASSERT_TRUE(runUntil([&] { return read.count() >= 1; }, 10s));
  drainEvents();
  EXPECT_FALSE(presenter.prompt);
  EXPECT_FALSE(CardIngestModule::store(*context).promptCard());
}

}  // namespace
