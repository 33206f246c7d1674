// Colours that follow the appearance, whatever the widget was built in, and the focus ring that
// follows the keyboard.

#include "DesignCanvas.h"
#include "EventLoop.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSFocusRing.h"
#include "design/DSInk.h"
#include "design/DSInkAudit.h"
#include "design/DSPillButton.h"
#include "design/DSThemePreviewSelector.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

class DSInkAndFocus : public ::testing::Test {
 protected:
  void SetUp() override {
    Appearance::shared().setMode(QStringLiteral("light"));
    DSFocusRing::install();
  }
  void TearDown() override { Appearance::shared().setMode(QStringLiteral("system")); }
};

// A chip's text ink set through DSInk and its fill through a style sheet, in either order and
// either appearance first: after every switch the ink is the one of the appearance in effect.
// A style sheet puts back the palette it found when it last polished the widget, and that was
// the other appearance's ink when the ink was set after it.
TEST_F(DSInkAndFocus, AnInkFollowsEverySwitchAlsoUnderAStyleSheet) {
  for (const bool sheetFirst : {true, false}) {
    for (const QString& built : {QStringLiteral("light"), QStringLiteral("dark")}) {
      Appearance::shared().setMode(built);
      auto* chip = new QLabel(QStringLiteral("当前候选图"));
      const auto fill = [chip] {
        chip->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; }")
                                .arg(DSInk::css(DS::Color::subtleFill.current())));
      };
      if (sheetFirst) DSInk::follow(chip, fill);
      DSInk::set(chip, DS::System::label);
      if (!sheetFirst) DSInk::follow(chip, fill);
      auto host = canvas([&](QVBoxLayout* v) { v->addWidget(chip); });
      for (const QString& mode : {QStringLiteral("dark"), QStringLiteral("light"), QStringLiteral("dark")}) {
        Appearance::shared().setMode(mode);
        QApplication::processEvents();
        EXPECT_EQ(chip->palette().color(QPalette::WindowText), DS::System::label.current())
            << "built in " << built.toStdString() << ", now " << mode.toStdString() << (sheetFirst ? ", sheet first" : "");
        EXPECT_TRUE(DSInkAudit::faults(host.get()).empty()) << mode.toStdString();
      }
    }
  }
}

// A label whose ink was fixed once, in the appearance it was built in, reads near 1:1 after a
// switch; the audit finds it, and finds nothing wrong with one that follows.
TEST_F(DSInkAndFocus, TheAuditFindsATextLeftInTheOtherAppearancesInk) {
  auto* fixed = new QLabel(QStringLiteral("圣保罗"));
  QPalette p = fixed->palette();
  p.setColor(QPalette::WindowText, DS::System::label.current());
  fixed->setPalette(p);
  auto* following = new QLabel(QStringLiteral("圣保罗"));
  DSInk::set(following, DS::System::label);
  auto host = canvas([&](QVBoxLayout* v) {
    v->addWidget(fixed);
    v->addWidget(following);
  });
  Appearance::shared().setMode(QStringLiteral("dark"));
  QApplication::processEvents();
  const auto faults = DSInkAudit::faults(host.get());
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults.front().text, "圣保罗");
  EXPECT_LT(faults.front().ratio, 1.5);
  EXPECT_NEAR(DSInkAudit::contrast(Qt::black, Qt::white), 21, 0.01);
}

// The ring shows around a control the keyboard reaches, outside its outline so that a filled
// pill shows it too, in either appearance; a click that focuses a button shows none, a text
// field shows it however it got the focus.
TEST_F(DSInkAndFocus, TheRingGoesAroundWhatTheKeyboardReaches) {
  for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
    Appearance::shared().setMode(mode);
    auto* field = new QLineEdit;
    auto* primary = DSPillButton::primary(QStringLiteral("重试"));
    auto* plain = new QPushButton(QStringLiteral("关闭"));
    auto host = canvas([&](QVBoxLayout* v) { row(v, 24, {field, primary, plain}); });
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    EXPECT_EQ(primary->focusPolicy(), Qt::TabFocus);

    const QRect around = QRect(primary->mapTo(host.get(), QPoint()), primary->size()).adjusted(-3, -3, 3, 3);
    const QImage before = host->grab(around).toImage();
    field->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(host->windowHandle(), Qt::Key_Tab);
    ASSERT_TRUE(primary->hasFocus()) << mode.toStdString();
    EXPECT_EQ(DSFocusRing::ringedControl(), primary);
    const QImage after = host->grab(around).toImage();
    // Accent pixels that were not there before: the ring, around the pill's accent fill.
    const QColor accent = DS::Color::accent.current();
    int accentPixels = 0;
    for (int y = 0; y < after.height(); ++y) {
      for (int x = 0; x < after.width(); ++x) {
        const QColor a = after.pixelColor(x, y), b = before.pixelColor(x, y);
        const bool changed = std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 60;
        accentPixels += changed && std::abs(a.hue() - accent.hue()) < 25;
      }
    }
    EXPECT_GT(accentPixels, primary->pillRect().width()) << mode.toStdString() << ": the ring round the filled pill";

    QTest::mouseClick(plain, Qt::LeftButton);
    ASSERT_TRUE(plain->hasFocus());
    EXPECT_EQ(DSFocusRing::ringedControl(), nullptr) << "a click shows no ring";
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_EQ(DSFocusRing::ringedControl(), field) << "a text field shows it however it got the focus";
  }
}

// The three theme tiles are reached with Tab, show the ring, and Space or Return chooses the
// focused one as a click does.
TEST_F(DSInkAndFocus, ThemeTilesTakeTheKeyboard) {
  auto* selector = new DSThemePreviewSelector;
  auto host = canvas([&](QVBoxLayout* v) { v->addWidget(selector); });
  host->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
  QSignalSpy chosen(selector, &DSThemePreviewSelector::chosen);
  selector->setMode(QStringLiteral("system"));
  QWidget* dark = selector->tile(2);
  ASSERT_TRUE(dark);
  EXPECT_EQ(dark->focusPolicy(), Qt::TabFocus);
  selector->tile(1)->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(host->windowHandle(), Qt::Key_Tab);
  ASSERT_TRUE(dark->hasFocus());
  EXPECT_EQ(DSFocusRing::ringedControl(), dark);
  QTest::keyClick(host->windowHandle(), Qt::Key_Space);
  ASSERT_EQ(chosen.size(), 1);
  EXPECT_EQ(chosen.at(0).at(0).toString(), "dark");
  EXPECT_EQ(selector->mode(), "dark");
  QTest::keyClick(host->windowHandle(), Qt::Key_Backtab);
  QTest::keyClick(host->windowHandle(), Qt::Key_Return);
  ASSERT_EQ(chosen.size(), 2);
  EXPECT_EQ(chosen.at(1).at(0).toString(), "light");
  QTest::keyClick(host->windowHandle(), Qt::Key_Return);
  EXPECT_EQ(chosen.size(), 3) << "chosen again, as a second click reports it again";
}

}  // namespace
