#include "gallery/GalleryFeedbackBanner.h"
#include "gallery/NativeGalleryPage.h"
#include "gallery/NativeGalleryScanBar.h"
#include "gallery/NativeGalleryScreen.h"
#include "gallery/NativeGalleryStateCard.h"
#include "gallery/NativeGalleryFooter.h"
#include "gallery/NativeGalleryView.h"
#include "gallery/NativePermissionBanner.h"
#include "gallery/SnapshotStatusBanner.h"

#include "core/WorkspacePresenter.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSPillButton.h"

#include "GalleryPageFixture.h"

#include <QMenu>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

TEST(GalleryBannerTextsTest, SnapshotPermissionAndFeedbackTables) {
  EXPECT_EQ(SnapshotStatusBanner::message(true, true), "本地服务未连接，正在显示上次图库快照");
  EXPECT_EQ(SnapshotStatusBanner::message(true, false), "本地服务未连接，正在显示上次图库快照");
  EXPECT_EQ(SnapshotStatusBanner::message(false, true), "正在更新图库，当前显示上次浏览的快照");
  EXPECT_EQ(SnapshotStatusBanner::message(false, false), "正在连接照片引擎，先显示上次浏览的快照");

  EXPECT_EQ(NativePermissionBanner::displayedHint(""), "当前用户无法读取部分图库文件夹，其中的照片不会收录。");
  EXPECT_EQ(NativePermissionBanner::displayedHint("没有读取权限：/srv"), "没有读取权限：/srv");

  using K = GalleryFeedback::Kind;
  EXPECT_EQ(GalleryFeedbackBanner::symbol(K::success), "checkmark.circle.fill");
  EXPECT_EQ(GalleryFeedbackBanner::symbol(K::error), "xmark.octagon.fill");
  // A warning uses the accent, not a yellow of its own; info the secondary label colour.
  EXPECT_EQ(GalleryFeedbackBanner::color(K::warning).current(), DS::Color::accent.current());
  EXPECT_EQ(GalleryFeedbackBanner::color(K::info).current(), DS::System::secondaryLabel.current());
  EXPECT_EQ(GalleryFeedbackBanner::color(K::error).current(), DS::Color::danger.current());
}

class NativeGalleryScreenTest : public GalleryPageFixture {
 protected:
  NativeGalleryStateCard::Kind cardKind() const {
    EXPECT_NE(screen->visibleCard(), nullptr);
    return screen->visibleCard() ? screen->visibleCard()->kind() : NativeGalleryStateCard::Kind::loading;
  }
  std::unique_ptr<NativeGalleryScreen> screen;
};

TEST_F(NativeGalleryScreenTest, CardsFollowTheStoreOnlyWhileNothingIsLoaded) {
  fake.on("GET", "api/gallery", {500, R"({"detail":"boom"})"});
  store = std::make_unique<NativeGalleryStore>(fake.baseUrl(), clock);
  screen = std::make_unique<NativeGalleryScreen>(*store);
  screen->resize(900, 600);
  store->reload();
  EXPECT_EQ(cardKind(), NativeGalleryStateCard::Kind::loading);
  EXPECT_EQ(screen->visibleCard()->titleText(), "正在读取照片库…");
  EXPECT_FALSE(screen->visibleCard()->spinner().isHidden()) << "a turning spinner over the title";
  settle();
  EXPECT_EQ(cardKind(), NativeGalleryStateCard::Kind::error);
  EXPECT_TRUE(screen->visibleCard()->spinner().isHidden());
  // Retry is the card's one prominent action; clearing a filter is a small bordered button.
  auto* retry = qobject_cast<DSPillButton*>(&screen->visibleCard()->actionButton());
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry->kind(), DSPillButton::Kind::Primary);
  EXPECT_EQ(screen->visibleCard()->hintText(), *store->errorMessage());

  // Nothing indexed yet: no filter is to blame, the card asks for a first scan.
  fake.on("GET", "api/gallery", page(0));
  screen->visibleCard()->actionButton().click();  // retry reloads
  settle();
  EXPECT_EQ(cardKind(), NativeGalleryStateCard::Kind::emptyLibrary);
  EXPECT_EQ(screen->visibleCard()->titleText(), "照片库里还没有照片");
  EXPECT_EQ(screen->visibleCard()->actionButton().text(), "选择文件夹并扫描…");
  QSignalSpy scans(screen.get(), &NativeGalleryScreen::scanRequested);
  screen->visibleCard()->actionButton().click();
  EXPECT_EQ(scans.count(), 1);

  // A library with photos, none under the filter: the filter is the reason.
  fake.on("GET", "api/gallery",
          GalleryJson::reply(GalleryJson::page({}, 0, {{"library_total_stacks", 40}, {"library_total_files", 52}})));
  store->reload();
  settle();
  EXPECT_EQ(cardKind(), NativeGalleryStateCard::Kind::emptyFilter);
  EXPECT_EQ(screen->visibleCard()->titleText(), "这个筛选下没有照片");
  EXPECT_EQ(screen->visibleCard()->actionButton().text(), "清空筛选");
  auto* clear = qobject_cast<DSPillButton*>(&screen->visibleCard()->actionButton());
  ASSERT_TRUE(clear);
  EXPECT_EQ(clear->kind(), DSPillButton::Kind::Secondary);
  EXPECT_EQ(clear->pillHeight(), 24);

  fake.on("GET", "api/search", page(0));
  store->search("zzz");
  settle();
  EXPECT_EQ(cardKind(), NativeGalleryStateCard::Kind::emptySearch);
  EXPECT_EQ(screen->visibleCard()->actionButton().text(), "清空搜索");
  screen->visibleCard()->actionButton().click();
  EXPECT_EQ(store->query(), "");

  // Stacks on screen: a refresh or an error leaves the grid alone.
  fake.on("GET", "api/gallery", page(3));
  store->reload();
  settle();
  EXPECT_EQ(screen->visibleCard(), nullptr);
  fake.on("GET", "api/gallery", {500, "{}"});
  store->refreshLivePreservingSnapshot();
  EXPECT_EQ(screen->visibleCard(), nullptr);
  settle();
  EXPECT_EQ(screen->visibleCard(), nullptr);
}

class GalleryAppearanceTest : public GalleryPageFixture {
 protected:
  void TearDown() override { Appearance::shared().setMode(QStringLiteral("system")); }
  static QLabel* labelEndingWith(QWidget& root, const QString& end) {
    for (QLabel* label : root.findChildren<QLabel*>()) {
      if (label->isVisible() && label->text().endsWith(end)) return label;
    }
    return nullptr;
  }
};

// Built in light and switched to dark (the desktop's answer often comes after the window): the
// search text, the search's count and the batch bar's hint take the dark colours.
TEST_F(GalleryAppearanceTest, TextsFollowASwitchToDark) {
  Appearance::shared().setMode(QStringLiteral("light"));
  NativeEngine& engine = readyEngine();
  NativeGalleryStore& gallery = openStore(3);
  NativeGalleryPage view(engine, gallery, nullptr);
  view.resize(1100, 700);
  view.show();
  fake.on("GET", "api/search", page(3));
  auto* scanBar = view.findChild<NativeGalleryScanBar*>();
  ASSERT_NE(scanBar, nullptr);
  scanBar->setSearchText(QStringLiteral("IMG"));
  scanBar->submitSearch();
  settle();
  gallery.setIsBatchSelecting(true);
  QCoreApplication::processEvents();

  Appearance::shared().setMode(QStringLiteral("dark"));
  QCoreApplication::processEvents();
  const QColor label = DS::System::label.resolve(true);
  const QColor secondary = DS::System::secondaryLabel.resolve(true);
  // A style sheet's colour goes through eight bits.
  const auto near = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
           std::abs(a.blue() - b.blue()) <= 1 && std::abs(a.alpha() - b.alpha()) <= 1;
  };
  EXPECT_TRUE(near(scanBar->searchField().palette().color(QPalette::Text), label));
  EXPECT_EQ(scanBar->searchField().palette().color(QPalette::PlaceholderText), secondary);
  QLabel* count = labelEndingWith(view, QStringLiteral(" 组"));
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->palette().color(QPalette::WindowText), secondary) << count->text().toStdString();
  QLabel* hint = labelEndingWith(view, QStringLiteral("开始多选"));
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->palette().color(QPalette::WindowText), secondary);
}

// The presenter the window would be: it records what the page asks it to open.
class RecordingGalleryPresenter : public WorkspacePresenter {
 public:
  void presentSheet(const QString&, const QVariantMap&) override {}
  void dismissSheet(const QString&) override {}
  bool isSheetPresented(const QString&) const override { return false; }
  void presentPreview(const GalleryStack& stack, bool initiallyRaw) override {
    opened << (stack.stackId + (initiallyRaw ? " raw preview" : " preview"));
  }
  void presentQuickLook(const GalleryStack& stack) override { opened << (stack.stackId + " quick look"); }
  void showCardPrompt(QWidget*) override {}
  QStringList opened;
};

class GalleryPreviewRoutesTest : public GalleryPageFixture {};

// "快速查看" in the batch bar and in a card's menu opens the photo preview sheet of the first
// selected stack (of the card), never quick look; Space is quick look's key.
TEST_F(GalleryPreviewRoutesTest, QuickViewOpensThePreviewSheet) {
  NativeEngine& engine = readyEngine();
  NativeGalleryStore& gallery = openStore(6);
  RecordingGalleryPresenter presenter;
  NativeGalleryPage page(engine, gallery, &presenter);
  page.resize(1100, 700);
  page.show();
  gallery.setIsBatchSelecting(true);
  gallery.toggleSelection("s2");
  gallery.toggleSelection("s4");
  QCoreApplication::processEvents();
  ASSERT_TRUE(page.footer().previewButton().isEnabled());
  page.footer().previewButton().click();
  EXPECT_EQ(presenter.opened, QStringList({"s2 preview"}));

  std::unique_ptr<QMenu> menu(page.screen().grid().menu(1));
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->actions().first()->text(), "快速查看");
  menu->actions().first()->trigger();
  EXPECT_EQ(presenter.opened, QStringList({"s2 preview", "s1 preview"}));
}

class GalleryFeedbackTest : public GalleryPageFixture {};

// A result stays 3.5 s, an error 6 s; a newer one is not cut short by the older one's timer.
TEST_F(GalleryFeedbackTest, FeedbackLastsByKind) {
  NativeGalleryStore& s = openStore(4);
  s.notify(GalleryFeedback::Kind::success, "已移到回收站");
  clock.advance(3400ms);
  EXPECT_TRUE(s.feedback().has_value());
  clock.advance(200ms);
  EXPECT_TRUE(runUntil([&] { return !s.feedback().has_value(); }));

  s.notify(GalleryFeedback::Kind::error, "移动失败");
  clock.advance(3000ms);
  s.notify(GalleryFeedback::Kind::error, "又失败了");
  clock.advance(3100ms);
  drainEvents();
  ASSERT_TRUE(s.feedback().has_value());
  EXPECT_EQ(s.feedback()->text, "又失败了");
  clock.advance(3000ms);
  EXPECT_TRUE(runUntil([&] { return !s.feedback().has_value(); }));
}

}  // namespace
