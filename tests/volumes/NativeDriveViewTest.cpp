/*
 * Puts the drive page and its parts on screen and checks what a person would see, reading widgets
 * back and clicking them. The page tests share a scripted service, a store and a view; show() lets
 * the view load the overview itself and waits until the entrance fades are done. Replies must be
 * scripted before the step that asks for them. The tests of single cards and rows need no service
 * and feed their widget directly. Easing is checked in two steps: an unfinished value right after
 * the change, then a wait for the end value.
 */
#include "volumes/NativeDriveView.h"

#include "design/DSPillButton.h"
#include "design/DSScaleFadeEffect.h"
#include "platform/FileManager.h"
#include "volumes/DriveActionToast.h"
#include "volumes/DriveFindingsList.h"
#include "volumes/DriveHealthCard.h"
#include "volumes/DriveNoteCard.h"
#include "volumes/DriveRiskList.h"
#include "volumes/DriveRiskRow.h"
#include "volumes/DriveVolumeCard.h"
#include "volumes/NativeDriveStore.h"

#include "DriveJson.h"
#include "EventLoop.h"
#include "FakeService.h"
#include "ManualClock.h"

#include <QDir>
#include <QFile>
#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class NativeDriveViewTest : public ::testing::Test {
 protected:
  // A failed ASSERT in here leaves only this helper, not the test that called it. Nothing calls
  // load() on the store: the page does that itself.
  void show(const QJsonObject& overview) {
    service.on("GET", "api/drives/overview", {200, driveJson::bytes(overview)});
    // The page starts a content check by itself for newly connected volumes. A finished reply ends
    // it at once; a running one would leave it polling on a clock that these tests never advance.
    service.on("POST", "api/drives/verify", {200, R"({"running":false,"processed":0,"total":0,"hashed":0,"failed":0,"message":"核对完成。"})"});
    view = std::make_unique<NativeDriveView>(store, NativeDriveView::Actions{[this] { ++duplicatesOpened; }, {}});
    view->resize(1200, 1400);
    view->show();
    ASSERT_TRUE(runUntil([&] { return store.overview() || store.loadError(); }));
    // Past the entrance: each section's fade takes its effect away when it is done.
    ASSERT_TRUE(runUntil([&] { return !view->healthCard()->graphicsEffect() && !view->callout()->graphicsEffect(); }));
  }
  // The page as a picture, for a look by eye: <build>/design-gallery/drives-<name>.png.
  void keepPicture(const QString& name) {
    QDir().mkpath("design-gallery");
    view->grab().save("design-gallery/drives-" + name + ".png");
  }

  FakeService service;
  ManualClock clock;
  NativeDriveStore store{service.baseUrl(), clock};
  // Declared after the store it works on, so it is destroyed first.
  std::unique_ptr<NativeDriveView> view;
  int duplicatesOpened = 0;
};

TEST_F(NativeDriveViewTest, NothingConnectedShowsTheWaitingRingTheEmptyDriveAndNoComparison) {
  show(driveJson::overview({}, {}, driveJson::summary(0, 0, 0)));
  keepPicture("empty");
  EXPECT_EQ(view->headerBadge(), "");
  EXPECT_EQ(view->healthCard()->ringText(), "等待外接硬盘");
  EXPECT_EQ(view->healthCard()->metrics()[0].second, "0 块");
  EXPECT_TRUE(view->emptyDriveCard()->isVisible());
  EXPECT_FALSE(view->loadErrorCard()->isVisible());
  EXPECT_TRUE(view->gapEmptyCard()->isVisible());
  EXPECT_EQ(view->gapEmptyCard()->title(), "尚未完成比对");
  EXPECT_FALSE(view->riskList()->isVisible());
  // With no drive there is nothing to check, but a refresh may still find one, so only this button
  // is disabled.
  EXPECT_FALSE(view->verifyButton()->isEnabled());
  EXPECT_EQ(view->verifyButton()->toolTip(), "没有连接外接硬盘：连接后才能核对内容") << "a disabled button says why";
  EXPECT_TRUE(view->refreshButton()->isEnabled());
  EXPECT_EQ(view->refreshButton()->toolTip(), "");
  EXPECT_TRUE(view->methodology()->text().startsWith("索引中的内容哈希覆盖 0 / 9 张照片"));
}

TEST_F(NativeDriveViewTest, AConnectedVolumeWithMatchesAndAGap) {
  QJsonObject sum = driveJson::summary(3, 12345);
  // 1 of 8 hash groups is 0.125, or 12.5 percent, which the ring shows as 13% because halves round
  // away from zero.
  sum["local_index_hash_groups"] = 8;
  sum["connected_index_match_groups"] = 1;
  show(driveJson::overview({driveJson::volume("T7"), driveJson::volume("Old", "history")},
                           {driveJson::risk("/home/me/Only"), driveJson::risk("/home/me/Trip", 1),
                            driveJson::risk("/home/me/More", 1)},
                           sum));
  keepPicture("volumes");
  // The badge takes the summary's count of 3, though only two volume cards follow.
  EXPECT_EQ(view->headerBadge(), "3 块已连接");
  EXPECT_EQ(view->healthCard()->ringText(), "13%");
  // Formatted through QLocale, so the expected text has the same digit grouping as the page
  // whatever the machine's locale.
  EXPECT_EQ(view->healthCard()->metrics()[1].second, QLocale().toString(12345));
  EXPECT_TRUE(view->gapTrailingText().startsWith(QLocale().toString(12345) + " 张唯一照片 · "));

  ASSERT_EQ(view->volumeCards().size(), 2u);
  const DriveVolumeCard* t7 = view->volumeCards()[0];
  EXPECT_EQ(t7->scanButtonText(), "重新扫描");
  EXPECT_TRUE(t7->roleMenuShown());
  EXPECT_TRUE(t7->ejectShown());
  EXPECT_TRUE(t7->ejectEnabled());
  const DriveVolumeCard* old = view->volumeCards()[1];
  // A history volume gives nothing to act on: no scan, no eject and no role text.
  EXPECT_FALSE(old->scanButtonShown());
  EXPECT_FALSE(old->ejectShown());
  EXPECT_EQ(old->roleText(), "");
  // Cards get all the height they ask for and never overlap.
  EXPECT_EQ(t7->height(), t7->sizeHint().height());
  EXPECT_LE(t7->geometry().bottom(), old->geometry().top());
  EXPECT_EQ(old->height(), old->sizeHint().height());

  ASSERT_TRUE(view->riskList()->isVisible());
  ASSERT_EQ(view->riskList()->rows().size(), 3u);
  EXPECT_EQ(view->riskList()->rows()[0]->folder().path, "/home/me/Only");
  EXPECT_TRUE(view->callout()->isVisible());
  view->callout()->button()->click();
  EXPECT_EQ(duplicatesOpened, 1);
  ASSERT_TRUE(runUntil([&] { return !store.isVerifying(); }));  // the page verifies what is new
  EXPECT_TRUE(view->verifyButton()->isEnabled());
}

TEST_F(NativeDriveViewTest, WhatAContentCheckFoundIsListedWithAWayToTheFileManager) {
  show(driveJson::overview());
  // A clean check lists nothing.
  ASSERT_TRUE(runUntil([&] { return store.lastVerification().has_value(); }));
  EXPECT_FALSE(view->findingsSection()->isVisible());

  QTemporaryDir tmp;
  // A real file, so that revealing it gets as far as starting the opener instead of ending at the
  // missing-file message.
  const QString changed = tmp.path() + "/Trip/IMG_1.JPG";
  ASSERT_TRUE(QDir().mkpath(tmp.path() + "/Trip"));
  QFile(changed).open(QIODevice::WriteOnly);
  // 1 mismatched and 52 missing make 53 failed, but only two paths are sent, which leaves 53 - 2 =
  // 51 for the line about unlisted files.
  service.on("POST", "api/drives/verify",
             {200, driveJson::bytes({{"running", false}, {"processed", 60}, {"total", 60}, {"hashed", 59}, {"failed", 53},
                                     {"mismatched", 1}, {"missing", 52}, {"mismatch_paths", QJsonArray{changed}},
                                     {"missing_paths", QJsonArray{"/media/me/T7/DCIM/IMG_9.JPG"}},
                                     {"message", "核对完成：已读取 59 个文件，1 个内容与记录不符，52 个无法读取。"}})});
  view->verifyButton()->click();
  ASSERT_TRUE(runUntil([&] { return !store.isVerifying() && view->findingsSection()->isVisible(); }));
  DriveFindingsList* list = view->findingsList();
  // Laid out at the height its rows ask for.
  ASSERT_TRUE(runUntil([&] {
    // Two rows plus 36 pixels of fixed extra height. The layout settles while events run, so the
    // height is waited for and not read once.
    return list->height() == 2 * DriveFindingsList::kRowHeight + 30 + 6 && view->findingsSection()->height() > list->height();
  }));
  keepPicture("findings");
  ASSERT_EQ(list->findings().size(), 2u);
  // Changed files come before missing ones, and the flag is true for a changed one.
  EXPECT_EQ(list->findings()[0], (DriveFindingsList::Finding{changed, true}));
  EXPECT_EQ(list->findings()[1], (DriveFindingsList::Finding{"/media/me/T7/DCIM/IMG_9.JPG", false}));
  EXPECT_EQ(list->unlistedText(), "另有 51 个文件未列出。");
  // Where nothing can show a file, the page says so: a desktop without a file manager (its
  // opener fails), or a file whose folder is gone with its drive.
  QTemporaryDir bin;
  // A script named xdg-open that only exits with 3, put first on PATH, plays the desktop whose
  // opener fails.
  QFile opener(bin.filePath("xdg-open"));
  ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
  opener.write("#!/bin/sh\nexit 3\n");
  // Closed before use, because Linux refuses to run a file that is still open for writing.
  opener.close();
  opener.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);
  list->revealButton(0)->click();
  // Kept in a bool instead of asserted, so PATH is put back even when the wait runs out. The 15
  // seconds are real time, since a process has to start and fail.
  const bool told = runUntil([&] { return store.actionMessage() == FileManager::notShownText(); }, 15s);
  qputenv("PATH", path);
  EXPECT_TRUE(told) << store.actionMessage().value_or("").toStdString();
  // Neither this file nor its folder exists, so the message is there as soon as the click returns.
  list->revealButton(1)->click();
  EXPECT_EQ(store.actionMessage(), "这个文件和它所在的文件夹都已不在原处（硬盘可能已拔出）。");
  EXPECT_TRUE(view->findChild<DriveActionToast*>()->isVisible());
  // Each row leads to its file in the file manager.
  QStringList revealed;
  // Takes the place of the page's own handler, so from here the clicks only record paths and open
  // nothing.
  list->onReveal = [&](const QString& path) { revealed << path; };
  EXPECT_EQ(list->revealButton(0)->text(), "在文件管理器中显示");
  list->revealButton(0)->click();
  list->revealButton(1)->click();
  EXPECT_EQ(revealed, (QStringList{changed, "/media/me/T7/DCIM/IMG_9.JPG"}));
}

TEST_F(NativeDriveViewTest, AnOverviewThatCannotBeReadIsShownAsAnError) {
  service.on("GET", "api/drives/overview", {500, R"({"detail":"索引数据库被锁定"})"});
  // Set up by hand because show() would script a good overview over the failing one.
  view = std::make_unique<NativeDriveView>(store, NativeDriveView::Actions{});
  view->resize(1200, 900);
  view->show();
  ASSERT_TRUE(runUntil([&] { return store.loadError().has_value(); }));
  // The wait ended on the store's state; queued events may still have to carry the error to the
  // cards.
  drainEvents();
  EXPECT_TRUE(view->loadErrorCard()->isVisible());
  EXPECT_EQ(view->loadErrorCard()->text(), "索引数据库被锁定");
  EXPECT_FALSE(view->emptyDriveCard()->isVisible());
}

TEST_F(NativeDriveViewTest, ARefusedEjectEndsInTheAlertWithTheServicesWords) {
  show(driveJson::overview());
  service.on("POST", "api/drives/eject", {200, R"({"success":false,"message":"「T7」仍在被其他程序使用"})"});
  // Returns with its dialog open instead of blocking, so the test can go on and click a button in
  // it.
  view->askEject(store.volumes().front());
  ASSERT_TRUE(view->ejectDialog());
  EXPECT_EQ(view->ejectDialog()->text(), "安全推出「T7」？");
  view->ejectDialog()->buttons().front()->click();
  ASSERT_TRUE(runUntil([&] { return view->ejectAlert() != nullptr; }));
  EXPECT_EQ(view->ejectAlert()->text(), "无法推出硬盘");
  EXPECT_EQ(view->ejectAlert()->informativeText(), "「T7」仍在被其他程序使用");
  EXPECT_EQ(service.requests("POST", "api/drives/eject").front().body, R"({"mount_path":"/media/me/T7"})");
}

// The cards wait faded and lower until the overview is in, then rise into place.
TEST_F(NativeDriveViewTest, TheCardsRiseIntoPlaceOnceTheOverviewIsIn) {
  // The reply is held back 400 ms, which leaves time to look at the page while it still waits.
  service.on("GET", "api/drives/overview", {200, driveJson::bytes(driveJson::overview()), 400ms});
  service.on("POST", "api/drives/verify", {200, R"({"running":false,"processed":0,"total":0,"hashed":0,"failed":0,"message":""})"});
  view = std::make_unique<NativeDriveView>(store, NativeDriveView::Actions{});
  view->resize(1200, 1400);
  view->show();
  // The cast gives null for another kind of effect as well as for none, so the check below covers
  // both.
  auto* waiting = qobject_cast<DSScaleFadeEffect*>(view->healthCard()->graphicsEffect());
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(waiting->opacity(), 0);
  EXPECT_EQ(waiting->offset(), QPointF(0, 8));
  ASSERT_TRUE(runUntil([&] { return store.overview().has_value(); }));
  ASSERT_TRUE(runUntil([&] { return !view->healthCard()->graphicsEffect() && !view->callout()->graphicsEffect(); }));
}

// The toast comes up from the bottom edge and goes back down there before it hides.
TEST_F(NativeDriveViewTest, TheToastRisesFromTheBottomAndSinksBack) {
  show(driveJson::overview());
  auto* toast = view->findChild<DriveActionToast*>();
  // What the first content check said goes first.
  ASSERT_TRUE(runUntil([&] { return !store.actionMessage() && toast->isHidden(); }, 15s));
  store.showActionMessage("已开始扫描「T7」");
  ASSERT_TRUE(toast->isVisible());
  // The toast's y is measured in the page and the capsule's rectangle in the toast, so the sum is
  // the capsule's bottom edge on the page. A lambda, because it has to be measured anew while the
  // toast moves.
  const auto capsuleBottom = [&] { return toast->y() + toast->capsuleRect().bottom(); };
  // Its place is 24 pixels above the page's bottom edge, and a larger y is further down.
  EXPECT_GT(capsuleBottom(), view->height() - 24) << "it starts below its place";
  ASSERT_TRUE(runUntil([&] { return std::abs(capsuleBottom() - (view->height() - 24)) < 1; }));
  // The store drops the message first and the toast follows, so the two are awaited one after the
  // other.
  ASSERT_TRUE(runUntil([&] { return !store.actionMessage(); }, 15s));  // a message lives a few seconds
  EXPECT_TRUE(toast->isVisible()) << "it sinks first";
  ASSERT_TRUE(runUntil([&] { return toast->isHidden(); }));
}

// A volume card dims as a whole when its volume is away, grows a little under the pointer and
// eases its capacity bar to a new share.
TEST(DriveVolumeCardTest, DimsGrowsAndEasesAsTheVolumeChanges) {
  DriveVolumeCard card({});
  card.resize(900, card.sizeHint().height());
  card.show();
  DriveVolumeCard::Inputs inputs;
  inputs.volume = *json::decode<DriveVolume>(driveJson::bytes(driveJson::volume("Old", "saved_role")));
  card.setInputs(inputs);
  EXPECT_EQ(card.drawnOpacity(), 0.72);
  // The same pointer is read until the end of the test, so the card has to keep this effect and
  // change its values, not install a new one.
  auto* effect = qobject_cast<DSScaleFadeEffect*>(card.graphicsEffect());
  ASSERT_NE(effect, nullptr) << "the menu and the texts on the card dim with it";
  EXPECT_EQ(effect->opacity(), 0.72);

  inputs.volume = *json::decode<DriveVolume>(driveJson::bytes(driveJson::volume("T7")));
  card.setInputs(inputs);
  EXPECT_EQ(effect->opacity(), 1);
  const double first = inputs.volume.usedRatio();
  EXPECT_DOUBLE_EQ(card.shownUsedRatio(), first);
  inputs.volume.freeBytes = 0;  // full now
  card.setInputs(inputs);
  // No events are run after setInputs(), so the bar cannot have arrived yet.
  EXPECT_LT(card.shownUsedRatio(), inputs.volume.usedRatio());
  // Compared exactly: the easing has to land on the target itself, not near it.
  ASSERT_TRUE(runUntil([&] { return card.shownUsedRatio() == inputs.volume.usedRatio(); }));

  // The role menu reads as "硬盘用途" with the role in force as its value.
  auto* roleMenu = card.findChild<QToolButton*>();
  ASSERT_TRUE(roleMenu && roleMenu->isVisible());
  QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(roleMenu);
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->role(), QAccessible::ButtonMenu);
  EXPECT_EQ(menu->text(QAccessible::Name), "硬盘用途");
  EXPECT_EQ(menu->text(QAccessible::Value), DriveRoles::title(DriveRole::unassigned));
  inputs.volume.role = DriveRole::archiveBackup;
  card.setInputs(inputs);
  // The interface fetched earlier is asked again, so the value has to follow the card and not stay
  // as it was when the interface was made.
  EXPECT_EQ(menu->text(QAccessible::Value), DriveRoles::title(DriveRole::archiveBackup));

  // Sent by hand, so the test does not depend on where the real pointer is.
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
  QApplication::sendEvent(&card, &enter);
  ASSERT_TRUE(runUntil([&] { return std::abs(effect->scale() - 1.005) < 1e-4; }));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&card, &leave);
  ASSERT_TRUE(runUntil([&] { return std::abs(effect->scale() - 1) < 1e-4; }));
}

// The protection ring eases to a new share; the verification row fades in with the room it
// takes and out again.
TEST(DriveHealthCardTest, TheRingAndTheVerificationRowEase) {
  DriveHealthCard card;
  card.resize(1000, 300);
  card.show();
  DriveHealthCard::State state;
  state.summary.mountedVolumes = 1;
  state.summary.localIndexHashGroups = 10;
  // 2 of 10 groups gives a share of 0.2; the later 8 of 10 gives 0.8.
  state.summary.connectedIndexMatchGroups = 2;
  card.setState(state);
  EXPECT_DOUBLE_EQ(card.shownRatio(), 0.2) << "the first overview shows at once";
  // Kept to show that the verification row adds height while it is there and gives all of it back.
  const int rest = card.height();
  state.summary.connectedIndexMatchGroups = 8;
  state.verifying = true;
  state.verifyMessage = "核对 3 / 9";
  card.setState(state);
  EXPECT_LT(card.shownRatio(), 0.8);
  EXPECT_LT(card.verifyRowShown(), 1);
  ASSERT_TRUE(runUntil([&] { return card.shownRatio() == 0.8 && card.verifyRowShown() == 1; }));
  EXPECT_GT(card.height(), rest);
  state.verifying = false;
  card.setState(state);
  EXPECT_GT(card.verifyRowShown(), 0) << "it fades out";
  ASSERT_TRUE(runUntil([&] { return card.verifyRowShown() == 0; }));
  EXPECT_EQ(card.height(), rest);
}

// A path is refused when it is a file, when it is missing and when it is relative; each refusal
// returns false and is reported through tell. A .desktop file is a launcher, which a desktop may
// run instead of showing.
TEST(DriveRiskRowTest, OnlyAnExistingFolderIsOpened) {
  QTemporaryDir tmp;
  QFile file(tmp.path() + "/launcher.desktop");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  QStringList told;
  const auto tell = [&](const QString& failure) { told << failure; };
  EXPECT_FALSE(DriveRiskRow::openFolder(tmp.path() + "/launcher.desktop", nullptr, tell));
  EXPECT_FALSE(DriveRiskRow::openFolder(tmp.path() + "/missing", nullptr, tell));
  EXPECT_FALSE(DriveRiskRow::openFolder("relative/folder", nullptr, tell));
  EXPECT_EQ(told.size(), 3) << "a refused folder is said so too";
}

// The volume card takes a percentage and the health card a share, so 0.125 means 12.5 and becomes
// 13, where rounding halves to even would give 12. A share above 1 is not capped: 1.5 gives 150%.
TEST(DriveVolumeCardTest, PercentLabelsRoundHalvesAway) {
  EXPECT_EQ(DriveVolumeCard::percentText(0), "0%");
  EXPECT_EQ(DriveVolumeCard::percentText(42.4), "42%");
  EXPECT_EQ(DriveVolumeCard::percentText(99.5), "100%");
  EXPECT_EQ(DriveHealthCard::percentText(0.125), "13%");
  EXPECT_EQ(DriveHealthCard::percentText(1.5), "150%");
}

}  // namespace
