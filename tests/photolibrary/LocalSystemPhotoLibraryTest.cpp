/*
 * Tests how the program asks for, stores and follows access to the photo library, and what that
 * access lets it read, add and delete. The access file is the state the objects share: grant()
 * writes it as another program would, stored() reads it back, and the library, prompt, watcher and
 * settings dialog are pointed at the same file. Answers and notifications can arrive through the
 * event loop, so the tests run it with runUntil() or drainEvents() before they check. A gate
 * passed to the library decides whether and when its prompt may appear.
 */
#include "EventLoop.h"

#include "photolibrary/LocalSystemPhotoLibrary.h"
#include "photolibrary/PhotoAccessPrompt.h"
#include "photolibrary/PhotoAccessPromptGate.h"
#include "photolibrary/PhotoAccessWatcher.h"
#include "photolibrary/PhotoPrivacySettingsDialog.h"
#include "photolibrary/SystemPhotoLibraryImageProvider.h"
#include "photolibrary/SystemSettingsOpener.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace photolib;

namespace {

// One caller's request for access, its answer kept once it comes.
QCoro::Task<> ask(LocalSystemPhotoLibrary& library, std::optional<AuthorizationStatus>& answer) {
  // The optional stays empty while the request waits, which tells a pending request from one
  // answered with NotDetermined. Callers drop the returned task and the coroutine goes on without
  // it, so the library and the optional, both held by reference, must outlive the wait.
  answer = co_await library.requestAuthorization();
}

// Each test gets its own temporary folder, with neither a library nor an access file in it at the
// start.
class LocalSystemPhotoLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options.path = dir.filePath("Photos Library.photoslibrary");
    options.accessFile = dir.filePath("access.json");
  }
  // Replaces the program's whole entry, so leaving out the identifiers clears an earlier limited
  // selection. A failed ASSERT leaves only this helper, not the test that called it.
  void grant(AuthorizationStatus status, const QStringList& limited = {}) {
    ASSERT_TRUE(AccessStore(options.accessFile).setGrant(PhotoLibrary::kApplicationId, {status, limited}));
  }
  QString photo(const QString& name, int width, int height) {
    const QString path = dir.filePath(name);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    EXPECT_TRUE(image.save(path, "JPEG"));
    return path;
  }
  // Puts all paths into one change set and returns the new identifiers. On failure it records the
  // error and returns an empty list, so callers check the size or use value(0) rather than index
  // blindly. The tests grant full access before they call it.
  QStringList add(LocalSystemPhotoLibrary& library, const QStringList& paths) {
    ChangeSet changes;
    for (const QString& path : paths) changes.creations.push_back({{{ResourceType::Photo, path, {}}}});
    auto made = library.performChangesAndWait(changes);
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().description.toStdString());
    return made.ok() ? made.value() : QStringList();
  }
  // Builds a new store on each call, so it reports what the file holds now, whichever object wrote
  // it.
  AccessGrant stored() const { return AccessStore(options.accessFile).grant(PhotoLibrary::kApplicationId); }

  QTemporaryDir dir;
  PhotoLibrary::Options options;
};

TEST_F(LocalSystemPhotoLibraryTest, AskingWithoutAScreenAnswersAtOnceAndDecidesNothing) {
  LocalSystemPhotoLibrary library(options);
  // The test means something only where no prompt can be shown. The prompt tests further down use
  // a gate with setCanShow(true) instead.
  ASSERT_FALSE(PhotoAccessPrompt::canShow());
  EXPECT_EQ(await(library.requestAuthorization()), AuthorizationStatus::NotDetermined);
  EXPECT_EQ(library.prompt(), nullptr);
  EXPECT_EQ(stored().status, AuthorizationStatus::NotDetermined);
  // The grant changes after the library was built and has already answered once, so the next
  // request must read it afresh.
  grant(AuthorizationStatus::Denied);
  EXPECT_EQ(await(library.requestAuthorization()), AuthorizationStatus::Denied);
  EXPECT_EQ(library.authorizationStatus(), AuthorizationStatus::Denied);
}

TEST_F(LocalSystemPhotoLibraryTest, ReadingNeverMakesALibraryTheFirstWriteDoes) {
  LocalSystemPhotoLibrary library(options);
  grant(AuthorizationStatus::Authorized);
  // With full access granted, the empty results below come from the absent library and not from a
  // refusal. Only the image data request reports a failure; the other reads return something
  // empty.
  EXPECT_TRUE(library.fetchAssets(FetchOptions{}).empty());
  EXPECT_TRUE(library.fetchAssets(QStringList{"A/L0/001"}).empty());
  EXPECT_TRUE(library.resources("A/L0/001").empty());
  EXPECT_TRUE(library.requestImage("A/L0/001", {100, 100}, {}, {}).image.isNull());
  EXPECT_FALSE(library.requestImageData("A/L0/001").ok());
  EXPECT_FALSE(QDir(options.path).exists());

  const QStringList ids = add(library, {photo("a.jpg", 60, 40)});
  ASSERT_EQ(ids.size(), 1);
  EXPECT_TRUE(QDir(options.path).exists());
  EXPECT_EQ(library.fetchAssets(FetchOptions{}).front().localIdentifier, ids[0]);
}

TEST_F(LocalSystemPhotoLibraryTest, DeletingWaitsForTheUsersYes) {
  grant(AuthorizationStatus::Authorized);
  LocalSystemPhotoLibrary library(options);
  const QStringList ids = add(library, {photo("a.jpg", 60, 40), photo("b.jpg", 60, 40)});
  QList<int> asked;
  bool answer = false;
  // The callback reads answer by reference, so flipping the variable later changes the reply
  // without setting a new confirmer.
  library.setDeletionConfirmer([&](int count) {
    asked << count;
    return answer;
  });
  ChangeSet deletion;
  deletion.deletions = ids;
  const auto refused = library.performChangesAndWait(deletion);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), PlatformError::photos(PlatformError::UserCancelled));
  // A refusal drops the whole change set: both photos are still there.
  EXPECT_EQ(library.fetchAssets(FetchOptions{}).size(), 2u);
  answer = true;
  EXPECT_TRUE(library.performChangesAndWait(deletion).ok());
  EXPECT_TRUE(library.fetchAssets(FetchOptions{}).empty());
  // One question per change set, with the number of photos in it, so two attempts to delete two
  // photos give 2 and 2.
  EXPECT_EQ(asked, (QList<int>{2, 2}));

  // The program's own default: nobody to ask here, so nothing leaves the library.
  LocalSystemPhotoLibrary unattended(options);
  ChangeSet more;
  more.deletions = add(unattended, {photo("c.jpg", 60, 40)});
  EXPECT_EQ(unattended.performChangesAndWait(more).error().code, PlatformError::UserCancelled);
}

TEST_F(LocalSystemPhotoLibraryTest, ThumbnailsNeedAccessAndFitTheirEdge) {
  grant(AuthorizationStatus::Authorized);
  LocalSystemPhotoLibrary library(options);
  const QString id = add(library, {photo("wide.jpg", 900, 600)}).value(0);
  SystemPhotoLibraryImageProvider provider(library);
  const std::optional<QByteArray> jpeg = provider.jpegData(id, 480);
  ASSERT_TRUE(jpeg);
  EXPECT_TRUE(jpeg->startsWith("\xFF\xD8"));
  // The longer edge becomes 480 and the other follows in proportion: 600 * 480 / 900 = 320.
  EXPECT_EQ(QImage::fromData(*jpeg).size(), QSize(480, 320));
  EXPECT_FALSE(provider.jpegData("NOPE/L0/001", 480));
  EXPECT_FALSE(provider.jpegData("", 480));
  // The same provider has just delivered this thumbnail. After the denial it must refuse it, so
  // access is checked on each call.
  grant(AuthorizationStatus::Denied);
  EXPECT_FALSE(provider.jpegData(id, 480));
}

TEST_F(LocalSystemPhotoLibraryTest, ThePromptStoresTheAnswerOrLeavesItOpen) {
  PhotoAccessPrompt prompt(options);
  QSignalSpy answered(&prompt, &PhotoAccessPrompt::answered);
  // The prompt is never shown and no event loop runs before the checks, so the click has to store
  // the answer and emit the signal directly.
  prompt.allowAllButton()->click();
  ASSERT_EQ(answered.size(), 1);
  EXPECT_EQ(answered[0][0].value<AuthorizationStatus>(), AuthorizationStatus::Authorized);
  EXPECT_EQ(stored().status, AuthorizationStatus::Authorized);
  prompt.answer(AuthorizationStatus::Denied);  // one answer per prompt
  EXPECT_EQ(answered.size(), 1);

  grant(AuthorizationStatus::NotDetermined);
  PhotoAccessPrompt limited(options);
  QSignalSpy limitedAnswer(&limited, &PhotoAccessPrompt::answered);
  limited.answer(AuthorizationStatus::Limited, {"A/L0/001"});
  EXPECT_EQ(stored(), (AccessGrant{AuthorizationStatus::Limited, {"A/L0/001"}}));

  grant(AuthorizationStatus::NotDetermined);
  PhotoAccessPrompt closed(options);
  QSignalSpy closedAnswer(&closed, &PhotoAccessPrompt::answered);
  // Closing without a choice still emits the signal, so whoever waits gets an answer, but the
  // stored status stays undecided.
  closed.reject();
  ASSERT_EQ(closedAnswer.size(), 1);
  EXPECT_EQ(closedAnswer[0][0].value<AuthorizationStatus>(), AuthorizationStatus::NotDetermined);
  EXPECT_EQ(stored().status, AuthorizationStatus::NotDetermined);
}

// While the guide holds the prompt back, requests wait and nothing comes up; an answer given
// meanwhile (on the guide's page, through the privacy settings) answers them all.
TEST_F(LocalSystemPhotoLibraryTest, RequestsWaitWhileThePromptIsHeldBackAndAnAnswerElsewhereSettlesThem) {
  PhotoAccessPromptGate gate;
  // Allows prompts even without a screen, so the hold below is the only thing that keeps this one
  // back.
  gate.setCanShow(true);
  QObject guide;
  gate.hold(&guide);
  LocalSystemPhotoLibrary library(options, &gate);
  std::optional<AuthorizationStatus> first, second;
  ask(library, first);
  ask(library, second);
  // Gives a prompt the chance to come up; without this the checks below could pass merely because
  // nothing had run yet.
  drainEvents();
  EXPECT_TRUE(library.isAsking());
  EXPECT_EQ(library.prompt(), nullptr);
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();

  // The dialog knows nothing of the library object or the gate. Its answer reaches the waiting
  // requests through the access file that both are given in the options.
  PhotoPrivacySettingsDialog settings(options);
  settings.fullButton()->click();
  settings.applyButton()->click();
  ASSERT_TRUE(runUntil([&] { return first && second; }));
  EXPECT_EQ(*first, AuthorizationStatus::Authorized);
  EXPECT_EQ(*second, AuthorizationStatus::Authorized);
  // Letting go after the requests are settled must not bring up a prompt that nobody waits for.
  gate.release(&guide);
  drainEvents();
  EXPECT_EQ(library.prompt(), nullptr);
}

// Once the last holder lets go the prompt comes, modal to the gate's window, for every waiting
// request; an answer given elsewhere closes it; closed without an answer, the next request asks
// anew.
TEST_F(LocalSystemPhotoLibraryTest, ThePromptComesWhenReleasedModalToItsWindowAndGoesWhenAnsweredElsewhere) {
  PhotoAccessPromptGate gate;
  gate.setCanShow(true);
  QWidget window;
  window.show();
  gate.setWindow(&window);
  // Lives on the heap so that the test can destroy it while it still holds the gate. The second
  // holder then keeps the prompt back alone.
  auto* guide = new QObject;
  QObject starting;
  gate.hold(guide);
  gate.hold(&starting);
  LocalSystemPhotoLibrary library(options, &gate);
  std::optional<AuthorizationStatus> first, second;
  ask(library, first);
  delete guide;  // a holder that goes lets go
  drainEvents();
  EXPECT_EQ(library.prompt(), nullptr);
  gate.release(&starting);
  ASSERT_TRUE(runUntil([&] { return library.prompt() && library.prompt()->isVisible(); }));
  // Becomes null when the prompt is destroyed, which is how the test later sees that it has gone.
  QPointer<PhotoAccessPrompt> prompt = library.prompt();
  EXPECT_EQ(prompt->parentWidget(), &window);
  EXPECT_EQ(prompt->windowModality(), Qt::WindowModal);
  EXPECT_EQ(QApplication::activeModalWidget(), prompt.data());
  ask(library, second);
  EXPECT_EQ(library.prompt(), prompt.data());  // one prompt however many wait

  grant(AuthorizationStatus::Denied);  // as another program, or the settings, answer
  ASSERT_TRUE(runUntil([&] { return first && second; }));
  EXPECT_EQ(*first, AuthorizationStatus::Denied);
  EXPECT_EQ(*second, AuthorizationStatus::Denied);
  // The requests may be answered before the prompt is destroyed, so its end is waited for
  // separately.
  ASSERT_TRUE(runUntil([&] { return !prompt; }));

  // Without this reset the next request would be answered at once from the stored denial.
  grant(AuthorizationStatus::NotDetermined);
  std::optional<AuthorizationStatus> third, fourth;
  ask(library, third);
  ASSERT_TRUE(runUntil([&] { return library.prompt() != nullptr; }));
  library.prompt()->reject();
  // The closing prompt's NotDetermined belongs to the third request only. The fourth must not be
  // settled by it and gets a prompt of its own.
  ask(library, fourth);  // before the closed one is gone
  ASSERT_TRUE(runUntil([&] { return third.has_value(); }));
  EXPECT_EQ(*third, AuthorizationStatus::NotDetermined);
  ASSERT_TRUE(runUntil([&] { return library.prompt() && library.prompt()->isVisible(); }));
  library.prompt()->allowAllButton()->click();
  ASSERT_TRUE(runUntil([&] { return fourth.has_value(); }));
  EXPECT_EQ(*fourth, AuthorizationStatus::Authorized);
  EXPECT_EQ(stored().status, AuthorizationStatus::Authorized);
}

TEST_F(LocalSystemPhotoLibraryTest, TheWatcherTellsEachChangeOfTheStatusOnce) {
  PhotoAccessWatcher watcher(options.accessFile, PhotoLibrary::kApplicationId);
  EXPECT_EQ(watcher.status(), AuthorizationStatus::NotDetermined);
  // The spy is attached after the watcher has read its first status, so it counts changes only.
  QSignalSpy changed(&watcher, &PhotoAccessWatcher::statusChanged);
  grant(AuthorizationStatus::Limited, {"A/L0/001"});
  ASSERT_TRUE(runUntil([&] { return changed.size() == 1; }));
  EXPECT_EQ(changed[0][0].value<AuthorizationStatus>(), AuthorizationStatus::Limited);
  // Another application's entry, or the same status again, says nothing.
  ASSERT_TRUE(AccessStore(options.accessFile).setGrant("other.app", {AuthorizationStatus::Denied, {}}));
  // Only the chosen photos differ here; the status is still Limited. Of the three writes in this
  // group just the last may be told, which takes the count from 1 to 2.
  grant(AuthorizationStatus::Limited, {"A/L0/002"});
  grant(AuthorizationStatus::Authorized);
  ASSERT_TRUE(runUntil([&] { return changed.size() == 2; }));
  EXPECT_EQ(changed[1][0].value<AuthorizationStatus>(), AuthorizationStatus::Authorized);
  // runUntil() stops as soon as the count is 2, so this extra time lets a late or repeated signal
  // show itself.
  runFor(std::chrono::milliseconds(200));
  EXPECT_EQ(changed.size(), 2);
}

TEST_F(LocalSystemPhotoLibraryTest, PrivacySettingsChangeTheAccessUnlessRestricted) {
  grant(AuthorizationStatus::Authorized);
  {
    PhotoPrivacySettingsDialog settings(options);
    EXPECT_TRUE(settings.fullButton()->isChecked());
    EXPECT_EQ(settings.statusLabel()->text(), "完全访问");
    EXPECT_FALSE(settings.pickButton()->isEnabled());
    // Setting the identifiers also selects limited access, and that in turn enables the pick
    // button, which was off under full access.
    settings.setLimitedIdentifiers({"A/L0/001", "B/L0/001"});
    EXPECT_TRUE(settings.limitedButton()->isChecked());
    EXPECT_TRUE(settings.pickButton()->isEnabled());
    QSignalSpy changed(&settings, &PhotoPrivacySettingsDialog::grantChanged);
    settings.applyButton()->click();
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(stored(), (AccessGrant{AuthorizationStatus::Limited, {"A/L0/001", "B/L0/001"}}));
  }
  {
    PhotoPrivacySettingsDialog settings(options);
    // A new dialog counts the two photos that the previous one stored, so it takes its starting
    // state from the access file.
    EXPECT_EQ(settings.statusLabel()->text(), "受限访问（2 张照片）");
    settings.noneButton()->click();
    settings.applyButton()->click();
    EXPECT_EQ(stored().status, AuthorizationStatus::Denied);
  }
  // Under a restricted status the user cannot change anything, so both the choice and the apply
  // button are disabled.
  grant(AuthorizationStatus::Restricted);
  PhotoPrivacySettingsDialog managed(options);
  EXPECT_FALSE(managed.fullButton()->isEnabled());
  EXPECT_FALSE(managed.applyButton()->isEnabled());
}

TEST_F(LocalSystemPhotoLibraryTest, TheSettingsAddressOpensThePhotosPrivacyPage) {
  EXPECT_EQ(SystemSettingsOpener::photosPrivacyDialog(), nullptr);
  SystemSettingsOpener::open(QUrl(SystemSettingsOpener::kPhotosPrivacyUrl));
  ASSERT_NE(SystemSettingsOpener::photosPrivacyDialog(), nullptr);
  EXPECT_TRUE(SystemSettingsOpener::photosPrivacyDialog()->isVisible());
  SystemSettingsOpener::photosPrivacyDialog()->close();
  // The dialog goes away through the event loop after close(), not within it. The result of the
  // wait is not used, because the check below reports a dialog that stayed.
  runUntil([] { return SystemSettingsOpener::photosPrivacyDialog() == nullptr; });
  EXPECT_EQ(SystemSettingsOpener::photosPrivacyDialog(), nullptr);
}

}  // namespace
