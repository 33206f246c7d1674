#include "shell/WindowPlacement.h"

#include "EventLoop.h"

#include <QApplication>
#include <QMoveEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The size and least size within the area less the frame, and the frame moved just inside.
TEST(WindowPlacement, TheWholeFrameFitsTheAvailableArea) {
  const QSize wanted(1480, 920), least(1180, 760);
  const QMargins titleBar(1, 20, 1, 4);
  struct Case {
    const char* what;
    QMargins frame;
    QRect available;
    QPoint at;  // the frame's top-left before
    QSize size, minimum;
    QPoint placed;
  };
  const Case cases[] = {
      {"a large screen", titleBar, {0, 0, 2560, 1400}, {40, 30}, {1480, 920}, {1180, 760}, {40, 30}},
      {"1280x800 with a title bar", titleBar, {0, 0, 1280, 800}, {0, 0}, {1278, 776}, {1180, 760}, {0, 0}},
      {"1280x800 before the frame is known", {}, {0, 0, 1280, 800}, {0, 0}, {1280, 800}, {1180, 760}, {0, 0}},
      {"placed past the right and bottom edges", titleBar, {0, 0, 1600, 1000}, {400, 300}, {1480, 920}, {1180, 760}, {118, 56}},
      {"a panel at the top", titleBar, {0, 28, 1280, 772}, {0, 0}, {1278, 748}, {1180, 748}, {0, 28}},
      {"a small screen", {}, {0, 0, 1024, 700}, {0, 0}, {1024, 700}, {1024, 700}, {0, 0}},
      {"no screen known", titleBar, {}, {10, 10}, {1480, 920}, {1180, 760}, {10, 10}},
  };
  for (const Case& c : cases) {
    const WindowPlacement::Fit fit = WindowPlacement::fit(wanted, least, c.frame, c.available, c.at);
    EXPECT_EQ(fit.size, c.size) << c.what;
    EXPECT_EQ(fit.minimum, c.minimum) << c.what;
    EXPECT_EQ(fit.frameTopLeft, c.placed) << c.what;
    if (!c.available.isEmpty()) {
      const QRect frame(fit.frameTopLeft, fit.size.grownBy(c.frame));
      EXPECT_TRUE(c.available.contains(frame)) << c.what;
    }
  }
}

// A window manager that frames the window only after it showed: the window fits the screen as
// soon as the frame is known, and once fitted stays as it is while the frame does not change.
TEST(WindowPlacement, AFrameReportedLateFitsTheWindowAgain) {
  QMargins frame;  // nothing known yet
  const QRect screen(0, 0, 1280, 800);
  WindowPlacement::Sources fake{[&](const QWidget&) { return screen; }, [&](const QWidget&) { return frame; }};
  QWidget window;
  window.move(0, 0);
  WindowPlacement::keepFitted(&window, QSize(1480, 920), QSize(1180, 760), fake);
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(window.size(), QSize(1280, 800)) << "the whole screen while no frame is known";

  // The window manager reparents the window into its frame: the window moves by the frame.
  frame = QMargins(1, 20, 1, 4);
  QMoveEvent framed(QPoint(1, 20), QPoint(0, 0));
  QApplication::sendEvent(&window, &framed);
  QApplication::processEvents();
  EXPECT_EQ(window.size(), QSize(1278, 776)) << "title bar and borders within the screen";
  EXPECT_EQ(window.minimumSize(), QSize(1180, 760));
  EXPECT_TRUE(screen.contains(QRect(window.pos(), window.size().grownBy(frame)))) << "a window's position is its frame's";

  // A move by the user with the same frame leaves the size alone.
  window.resize(1200, 770);
  QMoveEvent moved(QPoint(60, 80), QPoint(1, 20));
  QApplication::sendEvent(&window, &moved);
  QApplication::processEvents();
  EXPECT_EQ(window.size(), QSize(1200, 770));

  // A frame that changes again (another theme) fits the size the window has now.
  frame = QMargins(4, 30, 4, 4);
  QApplication::sendEvent(&window, &moved);
  QApplication::processEvents();
  EXPECT_EQ(window.size(), QSize(1200, 766)) << "kept, no higher than the room left";
}

// The settings window's frame centred over the main window's, inside the screen.
TEST(WindowPlacement, ASecondWindowOpensCentredOverTheFirst) {
  const QRect screen(0, 0, 1280, 800);
  EXPECT_EQ(WindowPlacement::centred(QSize(760, 600), QRect(0, 0, 1280, 800), screen), QPoint(260, 100));
  EXPECT_EQ(WindowPlacement::centred(QSize(760, 600), QRect(700, 400, 400, 300), screen), QPoint(520, 200))
      << "kept inside the screen";
  EXPECT_EQ(WindowPlacement::centred(QSize(400, 300), QRect(100, 100, 600, 500), QRect()), QPoint(200, 200))
      << "no screen known: centred all the same";

  QWidget anchor;
  anchor.setGeometry(100, 50, 1000, 700);
  QWidget second;
  second.resize(600, 400);
  const QMargins frame(1, 20, 1, 4);
  WindowPlacement::Sources fake{[&](const QWidget&) { return screen; }, [&](const QWidget&) { return frame; }};
  WindowPlacement::centreOver(&second, anchor, fake);
  const QRect secondFrame(second.pos(), second.size().grownBy(frame));
  EXPECT_LE((secondFrame.center() - anchor.frameGeometry().center()).manhattanLength(), 2);
}

}  // namespace
