/*
 * Tests how shortcut keys are loaded, changed and recorded from the keyboard. Bindings live in the
 * shared application settings, so every test clears that entry before and after itself. The first
 * tests work on the settings object alone, storing a map and constructing the object to see what
 * it makes of it. The recorder tests add a real active window: begin names the action, the next
 * usable key press binds it, and refused keys leave the recording open.
 */
#include "cull/CullShortcutCapture.h"
#include "cull/CullShortcutSettings.h"

#include "core/Settings.h"

#include "QStringPrinter.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVariantMap>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using A = CullShortcutAction;
using Kind = CullShortcutUpdate::Kind;

class CullShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override { Settings::shared().remove(CullShortcutSettings::kSettingsKey); }
  void TearDown() override { Settings::shared().remove(CullShortcutSettings::kSettingsKey); }
  static void store(const QVariantMap& map) { Settings::shared().setValue(CullShortcutSettings::kSettingsKey, map); }
  static QString keysOf(const CullShortcutSettings& s) {
    QString out;
    // Joins the keys in table order, so a position names its action: "pxucz012345" is pick,
    // reject, none, compare, zoom and then ratings 0 to 5.
    for (A a : cullshortcut::kAllActions) out += s.key(a);
    return out;
  }
};

TEST_F(CullShortcutsTest, LoadingFallsBackEntryByEntry) {
  // With pick stored as x, the default of reject is taken, so reject gets a, the first free key,
  // although p is free as well. With 7 stored for both reject and rating1, reject comes first and
  // keeps it while rating1 returns to 1. A value that is not text discards the whole map, but a
  // bad string loses just its own entry.
  const struct {
    const char* what;
    QVariantMap stored;
    const char* keys;  // in table order
  } cases[] = {
      {"nothing stored", {}, "pxucz012345"},
      {"pick on x: reject takes the first free key", {{"pick", "x"}}, "xaucz012345"},
      {"trimmed and lower-cased", {{"pick", "P "}}, "pxucz012345"},
      {"the first action keeps a shared key", {{"reject", "7"}, {"rating1", "7"}}, "p7ucz012345"},
      {"a number anywhere voids the map", {{"pick", "q"}, {"zoom", 5}}, "pxucz012345"},
      {"unusable entries and unknown names", {{"pick", "pp"}, {"compare", "é"}, {"other", "k"}}, "pxucz012345"},
  };
  for (const auto& c : cases) {
    store(c.stored);
    const CullShortcutSettings settings;
    EXPECT_EQ(keysOf(settings), c.keys) << c.what;
  }
  store({{"pick", "x"}});
  { const CullShortcutSettings settings; }
  // Loading does not write back: reject was moved in memory, yet the stored map still holds pick
  // alone.
  EXPECT_EQ(Settings::shared().value(CullShortcutSettings::kSettingsKey).toMap(), (QVariantMap{{"pick", "x"}}));

  Settings::shared().remove(CullShortcutSettings::kSettingsKey);
  const CullShortcutSettings defaults;
  EXPECT_EQ(defaults.displayKey(A::pick), "P");
  EXPECT_EQ(defaults.action("P"), A::pick);
  EXPECT_EQ(defaults.action("q"), std::nullopt);
  EXPECT_EQ(defaults.action("0"), A::rating0);
}

TEST_F(CullShortcutsTest, BindingRefusesDuplicatesAndUnusableKeys) {
  CullShortcutSettings settings;
  // The key is lower-cased before the comparison, and the update names the action that already
  // holds it. Nothing is stored on a refusal.
  EXPECT_EQ(settings.setKey("X", A::none), (CullShortcutUpdate{Kind::duplicate, A::reject}));
  EXPECT_EQ(settings.key(A::none), "u");
  EXPECT_FALSE(Settings::shared().contains(CullShortcutSettings::kSettingsKey));
  // A key must be a single ASCII letter or digit after trimming.
  for (const char* bad : {"ab", "", " ", "é", "!", "\t"}) {
    EXPECT_EQ(settings.setKey(QString::fromUtf8(bad), A::none).kind, Kind::invalid) << bad;
  }
  EXPECT_EQ(settings.setKey("q", A::none).kind, Kind::saved);
  EXPECT_EQ(settings.key(A::none), "q");
  EXPECT_EQ(Settings::shared().value(CullShortcutSettings::kSettingsKey).toMap().value("none"), "q");
  EXPECT_EQ(settings.setKey("q", A::none).kind, Kind::saved);  // its own key again

  settings.reset();
  EXPECT_EQ(keysOf(settings), "pxucz012345");
  const QVariantMap saved = Settings::shared().value(CullShortcutSettings::kSettingsKey).toMap();
  // Reset stores all eleven defaults instead of removing the entry.
  EXPECT_EQ(saved.size(), 11);
  EXPECT_EQ(saved.value("rating5"), "5");
}

// The recorder over a real window of the application.
class CullShortcutCaptureTest : public CullShortcutsTest {
 protected:
  void SetUp() override {
    CullShortcutsTest::SetUp();
    window.resize(200, 100);
    field = new QLineEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Takes the focus away from the text field, because keys typed there are not recorded.
    window.setFocus();
    capture.startMonitoring();
  }
  void TearDown() override {
    // Cancel is needed as well, since stopMonitoring by itself leaves the recording action set.
    capture.cancel();
    capture.stopMonitoring();
    CullShortcutsTest::TearDown();
  }

  QWidget window;
  QLineEdit* field = nullptr;
  CullShortcutSettings settings;
  // Keeps to the order of declaration: capture is built from settings, so settings must come first
  // and outlive it.
  CullShortcutCapture capture{settings};
};

TEST_F(CullShortcutCaptureTest, RecordsOneKeyAndNeverSwallowsIt) {
  int seen = 0;
  struct Counter : QObject {
    int* seen;
    // Returning false lets each event travel on, so counting does not change what the window
    // receives.
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyPress) ++*seen;
      return false;
    }
  } counter;
  counter.seen = &seen;
  window.installEventFilter(&counter);

  capture.begin(A::none);
  EXPECT_TRUE(CullShortcutCapture::isRecording());
  QTest::keyClick(&window, Qt::Key_X, Qt::ControlModifier);  // a Command shortcut is not a binding
  EXPECT_EQ(settings.key(A::none), "u");
  QTest::keyClick(&window, Qt::Key_X);
  EXPECT_EQ(capture.message(), "这个键已被“标记淘汰”使用，请换一个。");
  // A refused key leaves the recording open for another try, with the message saying why.
  EXPECT_EQ(capture.recordingAction(), A::none);
  QTest::keyClick(&window, Qt::Key_F1);
  EXPECT_EQ(capture.message(), "只支持单个字母或数字键。按 Esc 取消。");
  field->setFocus();
  QTest::keyClick(field, Qt::Key_Q);  // typing into a text field
  EXPECT_EQ(settings.key(A::none), "u");
  window.setFocus();
  QTest::keyClick(&window, Qt::Key_Q, Qt::ShiftModifier);  // Shift passes, the key is lower-cased
  EXPECT_EQ(settings.key(A::none), "q");
  EXPECT_FALSE(capture.recordingAction());
  EXPECT_FALSE(CullShortcutCapture::isRecording());
  EXPECT_GE(seen, 5);  // every key reached the window

  // Escape ends the recording without binding anything, so zoom keeps z.
  capture.begin(A::zoom);
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(capture.recordingAction());
  EXPECT_EQ(settings.key(A::zoom), "z");
}

TEST_F(CullShortcutCaptureTest, KeysOfASheetAreNotRecorded) {
  QDialog sheet(&window);
  sheet.setWindowModality(Qt::WindowModal);
  sheet.show();
  QApplication::setActiveWindow(&sheet);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
  capture.begin(A::compare);
  // K is free and would be accepted in the main window; coming from the dialog it is ignored and
  // the recording stays open.
  QTest::keyClick(&sheet, Qt::Key_K);
  EXPECT_EQ(settings.key(A::compare), "c");
  EXPECT_EQ(capture.recordingAction(), A::compare);
  capture.stopMonitoring();
  EXPECT_FALSE(CullShortcutCapture::isRecording());
  EXPECT_EQ(capture.recordingAction(), A::compare);  // stopping leaves the row as it was
}

}  // namespace
