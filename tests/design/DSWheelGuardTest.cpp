#include "design/DSWheelGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A wheel notch down over `widget`, as the window system delivers it: to the widget under the
// pointer first, then on to its parents while no one takes it.
void turnWheelOver(QWidget* widget) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
  QSpontaneKeyEvent::setSpontaneous(&wheel);
  qApp->notify(widget, &wheel);  // sendEvent would mark it as the program's own
}

// A tall scrolling panel with one value control in its first screen.
struct Panel {
  QWidget window;
  QScrollArea* scroll = new QScrollArea(&window);
  QWidget* control;

  explicit Panel(QWidget* valueControl) : control(valueControl) {
    window.resize(300, 200);
    scroll->setGeometry(0, 0, 300, 200);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->addWidget(control);
    column->addSpacing(1500);
    scroll->setWidget(content);
    window.show();
    QApplication::processEvents();
    scroll->setFocus();  // the panel's focus starts on the panel, whoever else takes Tab
  }
};

}  // namespace

// Turning the wheel over a value control on the way down a panel scrolls the panel and leaves the
// value; once the control has the focus, the wheel is its own. A scroll bar is never held back,
// nor a control outside a scrolling panel.
TEST(DSWheelGuard, ValueControlsInScrollingPanelsTakeTheWheelOnlyWithFocus) {
  DSWheelGuard::install();
  const struct {
    const char* what;
    std::function<QWidget*()> make;
    std::function<int(QWidget*)> value;
  } controls[] = {
      {"slider",
       [] {
         auto* s = new QSlider(Qt::Horizontal);
         s->setRange(0, 1000);
         s->setValue(500);
         return s;
       },
       [](QWidget* w) { return static_cast<QSlider*>(w)->value(); }},
      {"spin box",
       [] {
         auto* s = new QSpinBox;
         s->setRange(0, 1000);
         s->setValue(500);
         return s;
       },
       [](QWidget* w) { return static_cast<QSpinBox*>(w)->value(); }},
      {"combo box",
       [] {
         auto* c = new QComboBox;
         c->addItems({"一", "二", "三"});
         c->setCurrentIndex(1);
         return c;
       },
       [](QWidget* w) { return static_cast<QComboBox*>(w)->currentIndex(); }},
  };
  for (const auto& c : controls) {
    Panel panel(c.make());
    const int value = c.value(panel.control);
    turnWheelOver(panel.control);
    EXPECT_EQ(c.value(panel.control), value) << c.what;
    EXPECT_FALSE(panel.control->hasFocus()) << c.what << ": nor does the wheel give it the focus";
    EXPECT_GT(panel.scroll->verticalScrollBar()->value(), 0) << c.what << ": the panel scrolls";

    panel.scroll->verticalScrollBar()->setValue(0);
    panel.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel.window));
    panel.control->setFocus();
    ASSERT_TRUE(panel.control->hasFocus()) << c.what;
    turnWheelOver(panel.control);
    EXPECT_NE(c.value(panel.control), value) << c.what << ": focused, it takes the wheel";
    EXPECT_EQ(panel.scroll->verticalScrollBar()->value(), 0) << c.what;
  }

  // The panel's own scroll bar, and a slider on a page that does not scroll, keep the wheel.
  Panel panel(new QSlider(Qt::Horizontal));
  turnWheelOver(panel.scroll->verticalScrollBar());
  EXPECT_GT(panel.scroll->verticalScrollBar()->value(), 0);
  QSlider loose(Qt::Horizontal);
  loose.setRange(0, 1000);
  loose.setValue(500);
  loose.resize(200, 30);
  loose.show();
  turnWheelOver(&loose);
  EXPECT_NE(loose.value(), 500);
  EXPECT_FALSE(DSWheelGuard::passesWheelOn(&loose));
}

// A window that comes to the front hands its first Tab stop the focus: where that is a value
// control in a scrolling panel, nobody chose it, and the wheel still scrolls the panel.
TEST(DSWheelGuard, TheFocusAWindowHandsOnIsNoChoice) {
  DSWheelGuard::install();
  auto* spin = new QSpinBox;
  spin->setRange(0, 1000);
  spin->setValue(500);
  Panel panel(spin);
  panel.scroll->setFocusPolicy(Qt::ClickFocus);  // the panel is no Tab stop
  panel.scroll->clearFocus();
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  panel.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel.window));
  ASSERT_TRUE(spin->hasFocus());
  turnWheelOver(spin);
  EXPECT_EQ(spin->value(), 500);
  EXPECT_GT(panel.scroll->verticalScrollBar()->value(), 0);
}
