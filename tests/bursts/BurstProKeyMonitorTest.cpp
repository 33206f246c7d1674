#include "bursts/BurstProKeyMonitor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Records the keys that reach it after the monitor has seen them.
class KeySink : public QWidget {
 public:
  QList<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
};

struct Fixture {
  Fixture() {
    for (auto [name, callback] : std::initializer_list<std::pair<QString, BurstProKeyMonitor::Callback*>>{
             {"prev", &monitor.onPrev},
             {"next", &monitor.onNext},
             {"keep", &monitor.onToggleKeep},
             {"reject", &monitor.onRejectOrExclude},
             {"promote", &monitor.onPromoteRef},
             {"zoom", &monitor.onToggleZoom},
             {"undo", &monitor.onUndo},
             {"exit", &monitor.onExit}}) {
      *callback = [this, name = name] { fired << name; };
    }
    monitor.isActiveCheck = [this] { return active; };
  }
  QString press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    fired.clear();
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    monitor.handle(event, &window);
    return fired.join(',');
  }
  BurstProKeyMonitor monitor;
  QWidget window;
  QStringList fired;
  bool active = true;
};

}  // namespace

TEST(BurstProKeyMonitor, TheKeyTableAndItsModifiers) {
  Fixture f;
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString action;
  } cases[] = {
      {Qt::Key_Left, Qt::NoModifier, "prev"},
      {Qt::Key_Right, Qt::KeypadModifier, "next"},
      {Qt::Key_P, Qt::NoModifier, "keep"},
      {Qt::Key_Return, Qt::NoModifier, "keep"},
      {Qt::Key_Enter, Qt::KeypadModifier, "keep"},
      {Qt::Key_X, Qt::NoModifier, "reject"},
      {Qt::Key_R, Qt::NoModifier, "promote"},
      {Qt::Key_Z, Qt::NoModifier, "zoom"},
      {Qt::Key_Z, Qt::ControlModifier, "undo"},
      {Qt::Key_Escape, Qt::NoModifier, "exit"},
      {Qt::Key_Left, Qt::ShiftModifier, ""},
      {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, ""},
      {Qt::Key_P, Qt::AltModifier, ""},
      {Qt::Key_X, Qt::ControlModifier, ""},
      {Qt::Key_Z, Qt::MetaModifier, ""},
      {Qt::Key_S, Qt::NoModifier, ""},
      {Qt::Key_Space, Qt::NoModifier, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(f.press(c.key, c.modifiers), c.action) << c.key << " " << int(c.modifiers);
}

TEST(BurstProKeyMonitor, StandsAsideWhenInactiveForOtherWindowsAndForTextFields) {
  Fixture f;
  f.active = false;
  EXPECT_EQ(f.press(Qt::Key_P), "");
  f.active = true;
  QWidget other;
  f.monitor.targetWindow = &other;
  EXPECT_EQ(f.press(Qt::Key_P), "");
  f.monitor.targetWindow = &f.window;
  EXPECT_EQ(f.press(Qt::Key_P), "keep");

  QLineEdit field(&f.window);
  f.window.show();
  QApplication::setActiveWindow(&f.window);
  field.setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == &field; }, 30000));
  EXPECT_EQ(f.press(Qt::Key_P), "");
  EXPECT_EQ(f.press(Qt::Key_Escape), "");
  // stop() drops the check: nothing acts until the next synchronisation arms it again.
  field.clearFocus();
  f.monitor.stop();
  EXPECT_EQ(f.press(Qt::Key_P), "");
}

// Installed, it acts on a key sent to a widget, and the widget still gets the key.
TEST(BurstProKeyMonitor, PassesEveryKeyOn) {
  Fixture f;
  KeySink sink;
  sink.setFocusPolicy(Qt::StrongFocus);
  sink.show();
  QApplication::setActiveWindow(&sink);
  sink.setFocus();
  f.monitor.targetWindow = &sink;
  f.monitor.installIfNeeded();
  QTest::keyClick(&sink, Qt::Key_P);
  QTest::keyClick(&sink, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.fired, QStringList({"keep", "undo"}));
  EXPECT_EQ(sink.keys, QList<int>({Qt::Key_P, Qt::Key_Control, Qt::Key_Z}));
  f.monitor.stop();
  QTest::keyClick(&sink, Qt::Key_P);
  EXPECT_EQ(f.fired.size(), 2);
}
