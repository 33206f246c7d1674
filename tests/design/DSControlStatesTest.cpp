// Controls that tell the truth: a disabled pill of any kind looks disabled and says why, and a
// confirmation box is never narrower than its title.

#include "DesignCanvas.h"
#include "design/Appearance.h"
#include "design/DSConfirmBox.h"
#include "design/DSDisabledReason.h"
#include "design/DSPillButton.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include <gtest/gtest.h>

namespace {

// The appearance mode is shared by the whole process, so it goes back to "system" after each test,
// also when an ASSERT ends the test early.
class DSControlStates : public ::testing::Test {
 protected:
  void TearDown() override { Appearance::shared().setMode(QStringLiteral("system")); }
};

// How far the pill's pixels are from grey: an accent fill is far, a muted one is not.
int colourfulness(const QImage& image, const QRectF& pill) {
  int most = 0;
  // One row, 3 pixels below the top edge, is sampled so that the fill is measured rather than the
  // label; 4 pixels are left out at each end for the rounded corners.
  for (int x = int(pill.left()) + 4; x < int(pill.right()) - 4; x += 2) {
    const QColor c = image.pixelColor(x, int(pill.top()) + 3);
    // The spread between the channels is 0 for grey; (40, 120, 250) would give 250 - 40 = 210.
    most = std::max(most, std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}));
  }
  return most;
}

// The label's ink over the pill: how much darker than the lightest pixel its pixels are, summed.
qint64 ink(const QImage& image, const QRectF& pill) {
  int lightest = 0;
  for (int y = int(pill.top()) + 2; y < int(pill.bottom()) - 2; ++y) {
    for (int x = int(pill.left()) + 8; x < int(pill.right()) - 8; ++x) lightest = std::max(lightest, qGray(image.pixel(x, y)));
  }
  // The second pass covers the same pixels as the first, so no term is negative, and a plain fill
  // without a label sums to 0.
  qint64 sum = 0;
  for (int y = int(pill.top()) + 2; y < int(pill.bottom()) - 2; ++y) {
    for (int x = int(pill.left()) + 8; x < int(pill.right()) - 8; ++x) sum += lightest - qGray(image.pixel(x, y));
  }
  return sum;
}

TEST_F(DSControlStates, ADisabledPillOfAnyKindIsDrawnMuted) {
  // ink() takes the lightest pixel as the background, which fits dark text on a light pill, so the
  // mode is fixed before the pills are built and measured.
  Appearance::shared().setMode(QStringLiteral("light"));
  auto* primary = DSPillButton::primary(QStringLiteral("开始原子入库"));
  auto* secondary = DSPillButton::secondary(QStringLiteral("核对内容"));
  auto* active = DSPillButton::scroll(QStringLiteral("全部"), nullptr, 28, true);
  auto host = canvas([&](QVBoxLayout* v) { row(v, 8, {primary, secondary, active}); });
  const auto look = [](DSPillButton* pill) { return pill->grab().toImage(); };

  // The enabled looks are measured before the loop below disables the pills; several later checks
  // are relative to them.
  const int accent = colourfulness(look(primary), primary->pillRect());
  const qint64 label = ink(look(secondary), secondary->pillRect());
  const int tinted = colourfulness(look(active), active->pillRect());
  for (DSPillButton* pill : {primary, secondary, active}) pill->setEnabled(false);

  EXPECT_GT(accent, 80) << "enabled: the accent gradient";
  EXPECT_LT(colourfulness(look(primary), primary->pillRect()), 20) << "disabled: no accent left";
  EXPECT_LT(colourfulness(look(active), active->pillRect()), tinted);
  EXPECT_LT(ink(look(secondary), secondary->pillRect()), label * 3 / 4) << "a fainter label";

  // Busy: disabled by its own work, it keeps its look (the accent, the tinted active pill).
  for (DSPillButton* pill : {primary, active}) pill->setBusy(true);
  EXPECT_GT(colourfulness(look(primary), primary->pillRect()), accent * 3 / 4);
  EXPECT_GT(colourfulness(look(active), active->pillRect()), tinted * 3 / 4);
}

TEST_F(DSControlStates, ADisabledControlSaysWhyAndGetsItsOwnTooltipBack) {
  DSPillButton pill(DSPillButton::Kind::Secondary, QStringLiteral("核对内容"));
  pill.setToolTip(QStringLiteral("核对外接硬盘上的照片内容"));
  DSDisabledReason::apply(pill, QStringLiteral("没有连接外接硬盘"));
  EXPECT_FALSE(pill.isEnabled());
  EXPECT_EQ(pill.toolTip(), "没有连接外接硬盘");
  // The first reason is the current tooltip by now; saving it as the pill's own here would make it
  // come back at the end.
  DSDisabledReason::apply(pill, QStringLiteral("正在核对内容"));  // another reason, the same control
  EXPECT_EQ(pill.toolTip(), "正在核对内容");
  DSDisabledReason::apply(pill, QString());
  EXPECT_TRUE(pill.isEnabled());
  EXPECT_EQ(pill.toolTip(), "核对外接硬盘上的照片内容");

  // The first true condition wins, so "b" hides "c"; with none true the result is empty, which
  // apply() takes as no reason to disable.
  EXPECT_EQ(DSDisabledReason::first({{false, "a"}, {true, "b"}, {true, "c"}}), "b");
  EXPECT_EQ(DSDisabledReason::first({{false, "a"}}), "");
}

TEST_F(DSControlStates, AConfirmationIsWideEnoughForItsTitleAndAnswersByItsAction) {
  struct Case {
    const char* title;
    const char* windowTitle;
  };
  const Case cases[] = {
      {"安全推出「Samsung T7 Shield 移动固态硬盘 2TB」？", ""},
      {"确认移入回收站？", ""},
      {"要将这 12 张照片移到回收站吗？", "移到回收站"},
      {"扫描", ""},
  };
  // The title bar shows the program's name after the window's title: both must fit.
  const QString program = QGuiApplication::applicationDisplayName();
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Orvane AI"));
  EXPECT_EQ(DSConfirmBox::shownTitle(QStringLiteral("扫描")), QString::fromUtf8("扫描 — Orvane AI"));
  // A window title equal to the program's name is not followed by that name again.
  EXPECT_EQ(DSConfirmBox::shownTitle(QStringLiteral("Orvane AI")), QStringLiteral("Orvane AI"));
  QFont bold = QApplication::font("QMdiSubWindowTitleBar");
  bold.setBold(true);
  EXPECT_GE(DSConfirmBox::titleBarWidth(QStringLiteral("扫描")),
            QFontMetrics(bold).horizontalAdvance(QString::fromUtf8("扫描 — Orvane AI")) + 100)
      << "the program's name and the window's buttons";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    QWidget parent;
    parent.resize(1000, 700);
    parent.show();
    QMessageBox* box = DSConfirmBox::make({.title = c.title,
                                           .detail = QStringLiteral("会先等待读写结束。"),
                                           .action = QStringLiteral("好"),
                                           .windowTitle = c.windowTitle},
                                          &parent);
    // open() returns at once, where exec() would block in its own event loop and the test could
    // not go on to click.
    box->open();
    // The sizes below count only once the box is on screen, because QMessageBox settles its layout
    // when it is shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    EXPECT_EQ(box->text(), c.title) << "the title heads the box";
    EXPECT_GE(box->width(), DSConfirmBox::titleBarWidth(box->windowTitle())) << "the title bar holds the whole title";
    // qt_msgbox_label is the object name Qt itself gives to the text label; the null check catches
    // a Qt that names it otherwise.
    auto* headline = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(headline, nullptr);
    EXPECT_TRUE(headline->font().bold());
    EXPECT_GE(headline->height(), headline->heightForWidth(headline->width())) << "the headline is not cut";
    EXPECT_FALSE(DSConfirmBox::confirmed(*box));
    DSConfirmBox::actionButton(*box)->click();
    // The click closes the box, yet the answer is read from it afterwards, so the box must still
    // exist then.
    EXPECT_TRUE(DSConfirmBox::confirmed(*box));
  }
  QGuiApplication::setApplicationDisplayName(program);
}

}  // namespace

// Return never removes anything: a removal's box makes its cancel button the default, any
// other box its action.
TEST_F(DSControlStates, ReturnTakesTheCancelOfARemovalAndTheActionOfAnythingElse) {
  QWidget parent;
  std::unique_ptr<QMessageBox> removal(DSConfirmBox::make(
      {.title = QStringLiteral("将 3 组照片移到回收站？"), .action = QStringLiteral("移到回收站"),
       .actionRole = QMessageBox::DestructiveRole},
      &parent));
  ASSERT_TRUE(removal->defaultButton());
  EXPECT_EQ(removal->defaultButton()->text(), "取消");
  // In a QDialog an autoDefault button that has the focus takes Return in place of the default
  // one, so the removal button must not be autoDefault.
  EXPECT_FALSE(qobject_cast<QPushButton*>(DSConfirmBox::actionButton(*removal))->autoDefault());
  std::unique_ptr<QMessageBox> plain(
      DSConfirmBox::make({.title = QStringLiteral("切换 GPS 补定位范围？"), .action = QStringLiteral("加载")}, &parent));
  // No actionRole is given here, and the role that then applies must not count as destructive.
  ASSERT_TRUE(plain->defaultButton());
  EXPECT_EQ(plain->defaultButton(), DSConfirmBox::actionButton(*plain));
}
