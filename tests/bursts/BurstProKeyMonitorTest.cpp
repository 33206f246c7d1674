/*
 * Checks which keys the monitor turns into which callbacks, and when it stands aside. Fixture
 * wires the callbacks to a list of names. The table test hands events straight to handle, while
 * the window test installs the monitor and sends keys through a shown window, where KeySink
 * records what still reaches the focused widget.
 */
#include "bursts/BurstProKeyMonitor.h"
#include "WindowKeys.h"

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

// Each callback appends its name to fired through a pointer to this fixture, so a Fixture must
// stay where it was built. The name is copied into the callback because the list of pairs is gone
// after the loop.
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
  // Calls the monitor directly, without installing it. The result is empty when nothing fired, and
  // a callback that ran twice would show as "keep,keep".
  QString press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    fired.clear();
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    monitor.handle(event);
    return fired.join(',');
  }
  BurstProKeyMonitor monitor;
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

// Installed, it acts on the keys of its view's window as the window system delivers them,
// lets each go on to the widget with the focus, and stands aside while inactive, for another
// window and for a text field.
TEST(BurstProKeyMonitor, ActsOnItsWindowsKeysAndPassesEveryKeyOn) {
  Fixture f;
  KeySink sink;
  sink.setFocusPolicy(Qt::StrongFocus);
  auto* field = new QLineEdit(&sink);
  sink.show();
  ASSERT_TRUE(WindowKeys::activate(sink));
  sink.setFocus();
  f.monitor.scope = &sink;
  f.monitor.installIfNeeded();
  QTest::keyClick(sink.windowHandle(), Qt::Key_P);
  QTest::keyClick(sink.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
  // press is not used here, so fired keeps growing; the later checks for a size of 2 mean that
  // nothing was added.
  EXPECT_EQ(f.fired, QStringList({"keep", "undo"}));
  // QTest presses Control itself before Z, so the sink sees three keys for two clicks.
  EXPECT_EQ(sink.keys, QList<int>({Qt::Key_P, Qt::Key_Control, Qt::Key_Z}));

  f.active = false;
  QTest::keyClick(sink.windowHandle(), Qt::Key_P);
  EXPECT_EQ(f.fired.size(), 2);
  f.active = true;

  QWidget other;
  other.show();
  ASSERT_TRUE(WindowKeys::activate(other));
  QTest::keyClick(other.windowHandle(), Qt::Key_P);
  EXPECT_EQ(f.fired.size(), 2);
  other.hide();

  ASSERT_TRUE(WindowKeys::activate(sink));
  field->setFocus();
  // The focus must really sit in the field first, or the monitor would still treat P as a
  // shortcut.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, 30000));
  QTest::keyClick(sink.windowHandle(), Qt::Key_P);
  QTest::keyClick(sink.windowHandle(), Qt::Key_Escape);
  EXPECT_EQ(f.fired.size(), 2);

  sink.setFocus();
  // The focus is back on the sink and its window is active, so only stop can explain the silence.
  f.monitor.stop();
  QTest::keyClick(sink.windowHandle(), Qt::Key_P);
  EXPECT_EQ(f.fired.size(), 2);
}
