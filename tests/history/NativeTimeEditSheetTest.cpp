/*
 * Tests the sheet that changes capture times, from the number wheels and the offset card up to the
 * whole preview, apply and undo cycle. Wheel tests send mouse, scroll and key events and read
 * value and offset back, waiting in real time for animations. Sheet tests talk to a fake service,
 * while the store's wait between job polls hangs on a manual clock that the test must advance.
 * Checks of scrolling, wrapping and keyboard focus need a window that is really shown, so those
 * tests show the sheet first; the others ask for visibility relative to the sheet.
 */
#include "history/NativeDurationWheel.h"
#include "history/NativeOffsetWheelCard.h"
#include "history/NativeTimeEditSheet.h"
#include "history/HistoryPlainButton.h"

#include "design/DSClampedLabel.h"
#include "design/DSSwitch.h"
#include "history/NativeTimeEditStore.h"

#include "design/DSSegmentedControl.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "ManualClock.h"

#include <QApplication>
#include <QEnterEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Drags the wheel's numbers vertically by dy from the middle of its body.
void drag(NativeDurationWheel& wheel, qreal dy) {
  const QPointF start = wheel.bodyRect().center() - QPointF(20, 0);
  // The events are delivered synchronously, so the wheel's value can be read as soon as drag()
  // returns.
  QMouseEvent press(QEvent::MouseButtonPress, start, wheel.mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&wheel, &press);
  const QPointF end = start + QPointF(0, dy);
  // A move carries no button of its own; the held left button appears in the second argument, the
  // set of pressed buttons.
  QMouseEvent move(QEvent::MouseMove, end, wheel.mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&wheel, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, end, wheel.mapToGlobal(end), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&wheel, &release);
}

// One scroll over the wheel: precise pixels (trackpad) or lines of a notched wheel.
bool scroll(QWidget& target, qreal delta, bool precise) {
  const QPointF at(10, 60);
  // An empty pixel delta is what marks a notched wheel, which reports just angles.
  const QPoint pixels = precise ? QPoint(0, static_cast<int>(delta)) : QPoint();
  // Qt counts 120 angle units to a notch, so -2.5 lines become -300. The precise case also carries
  // an angle, 32 for 4 pixels, which the wheel must not prefer to the pixels.
  const QPoint angle(0, static_cast<int>(precise ? delta * 8 : delta * 120));
  QWheelEvent event(at, target.mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&target, &event);
  // Tells the caller whether the scroll was taken; an ignored one would go on to the parent
  // widget.
  return event.isAccepted();
}

TEST(NativeDurationWheelTest, DragRoundsTheWholeTranslationAndClampsToTheRange) {
  NativeDurationWheel wheel("天", 0, 365);
  int reported = -1;
  QObject::connect(&wheel, &NativeDurationWheel::valueChanged, [&](int v) { reported = v; });
  wheel.setValue(10);
  // A row is 30 high and dragging up raises the value: 44 / 30 = 1.47 rounds to one row, so 10
  // becomes 11.
  drag(wheel, -44);  // 1.47 rows up
  EXPECT_EQ(wheel.value(), 11);
  // One unit further gives 1.5, which rounds to two rows, so 11 becomes 13. Each drag counts from
  // the value at its own press.
  drag(wheel, -45);  // 1.5 rows: away from zero
  EXPECT_EQ(wheel.value(), 13);
  EXPECT_EQ(reported, 13);
  wheel.setValue(3);
  // The drag is spelled out here instead of calling drag(), because the offset has to be read
  // between move and release.
  const QPointF start = wheel.bodyRect().center() - QPointF(20, 0);
  QMouseEvent press(QEvent::MouseButtonPress, start, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&wheel, &press);
  QMouseEvent move(QEvent::MouseMove, start + QPointF(0, 200), start, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&wheel, &move);
  // The drawn offset stops at 2.4 × 30 = 72, but the release still counts the whole 200: 200 / 30
  // = 6.67, so 3 - 7 = -4 becomes 0.
  EXPECT_DOUBLE_EQ(wheel.dragOffset(), 72) << "the numbers follow by at most 2.4 rows";
  QMouseEvent release(QEvent::MouseButtonRelease, start + QPointF(0, 200), start, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&wheel, &release);
  EXPECT_EQ(wheel.value(), 0) << "-6.67 rounds to -7, clamped at the bound";
  EXPECT_EQ(wheel.dragOffset(), 0);
}

// A step rolls the new value in from where it was drawn, in 0.12 s; the hover look fades in and
// out in 0.16 s. The value itself changes at once.
TEST(NativeDurationWheelTest, StepsRollIntoPlaceAndHoverFades) {
  NativeDurationWheel wheel("分钟", 0, 59);
  wheel.setValue(10);
  wheel.show();
  wheel.upButton().click();
  EXPECT_EQ(wheel.value(), 11);
  // The offset starts at up to one row height and runs down to 0, while the value is already 11.
  EXPECT_GT(wheel.stepOffset(), 0) << "11 was the row below the centre";
  EXPECT_LE(wheel.stepOffset(), NativeDurationWheel::kRowHeight);
  ASSERT_TRUE(runUntil([&] { return wheel.stepOffset() == 0; }));
  wheel.downButton().click();
  // The other direction: 10 was drawn above the centre, so the offset starts negative.
  EXPECT_LT(wheel.stepOffset(), 0);
  ASSERT_TRUE(runUntil([&] { return wheel.stepOffset() == 0; }));
  // A drag of exactly two rows leaves nothing to roll.
  drag(wheel, -60);
  // 60 is two rows of 30, so 10 becomes 12. It is also below the limit of 72, so the numbers were
  // already drawn where they end up.
  EXPECT_EQ(wheel.value(), 12);
  EXPECT_EQ(wheel.stepOffset(), 0);

  QEvent leave(QEvent::Leave);
  // The pointer may happen to lie over the new window, so a leave event first brings the hover
  // look to a known 0.
  QApplication::sendEvent(&wheel, &leave);
  ASSERT_TRUE(runUntil([&] { return wheel.hoverAmount() == 0; }));
  QEnterEvent enter(QPointF(10, 60), QPointF(10, 60), QPointF(10, 60));
  QApplication::sendEvent(&wheel, &enter);
  // Read directly after the event, before the animation can finish; a jump straight to 1 would
  // fail here.
  EXPECT_LT(wheel.hoverAmount(), 1) << "fades in";
  ASSERT_TRUE(runUntil([&] { return wheel.hoverAmount() == 1; }));
  QApplication::sendEvent(&wheel, &leave);
  EXPECT_GT(wheel.hoverAmount(), 0) << "fades out";
  ASSERT_TRUE(runUntil([&] { return wheel.hoverAmount() == 0; }));
}

TEST(NativeDurationWheelTest, ScrollingStepsByPreciseNinePointsOrByLinesAndNeverScrollsThePage) {
  QScrollArea page;
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  auto* wheel = new NativeDurationWheel("小时", 0, 23);
  column->addWidget(wheel);
  // Makes the page much taller than its 300-high view, so that a scroll passed on by the wheel
  // would visibly move it.
  column->addSpacing(2000);
  page.setWidget(content);
  page.resize(300, 300);
  page.show();
  wheel->setValue(5);
  // Two scrolls of 4 add up to 8, still short of the 9 a step takes.
  EXPECT_TRUE(scroll(*wheel, 4, true));
  EXPECT_TRUE(scroll(*wheel, 4, true));
  EXPECT_EQ(wheel->value(), 5);
  EXPECT_TRUE(scroll(*wheel, 4, true));
  EXPECT_EQ(wheel->value(), 6) << "12 / 9 is one step";
  // 12 - 9 leaves 3, which is not carried over: the next step needs a full 9 again.
  EXPECT_EQ(wheel->scrollAccum(), 0) << "the rest is dropped";
  scroll(*wheel, -2.5, false);
  // 2.5 lines give two steps in one event, from 6 to 4.
  EXPECT_EQ(wheel->value(), 4) << "two lines down at once";
  wheel->setValue(0);
  // The wheel stands at its lower bound and the scroll goes down, where the page has room. The
  // page's position is compared as well, since acceptance alone does not show who took the event.
  const int pageAt = page.verticalScrollBar()->value();
  EXPECT_TRUE(scroll(*wheel, -3, false)) << "a scroll at the bound is the wheel's too";
  EXPECT_EQ(page.verticalScrollBar()->value(), pageAt);
  EXPECT_EQ(wheel->value(), 0);
}

TEST(NativeDurationWheelTest, BoundsBlankTheRowsBeyondAndDisableTheirButton) {
  NativeDurationWheel wheel("分钟", 0, 59);
  wheel.setValue(0);
  // rowText takes the distance from the centre row, so at value 0 the rows -1 and -2 would be
  // negative numbers and stay blank.
  EXPECT_EQ(wheel.rowText(-2), " ");
  EXPECT_EQ(wheel.rowText(-1), " ");
  EXPECT_EQ(wheel.rowText(1), "1");
  EXPECT_FALSE(wheel.downButton().isEnabled());
  EXPECT_TRUE(wheel.upButton().isEnabled());
  wheel.setValue(1);
  // At value 1 just the second row above falls outside the range; the first one shows 0.
  EXPECT_EQ(wheel.rowText(-2), " ");
  EXPECT_EQ(wheel.rowText(-1), "0");
  wheel.setValue(59);
  EXPECT_EQ(wheel.rowText(1), " ");
  EXPECT_FALSE(wheel.upButton().isEnabled());
  // click() on a disabled button does nothing, so the value stays at the bound instead of wrapping
  // to 0.
  wheel.upButton().click();
  EXPECT_EQ(wheel.value(), 59) << "no carry into the next unit";
  EXPECT_EQ(wheel.upButton().toolTip(), "增加分钟");

  NativeDurationWheel days("天", 0, 365);
  // setValue keeps a number outside the range, and the centre row is then blank. One step down
  // from 400 would be 399, still too high, so it is clamped to 365.
  days.setValue(400);
  EXPECT_EQ(days.rowText(0), " ");
  days.step(-1);
  EXPECT_EQ(days.value(), 365) << "the first step writes the nearest bound";
}

// The wheel, its step buttons and the card's quick buttons take the keyboard: Up and Down step a
// focused wheel within its range, as its buttons do.
TEST(NativeDurationWheelTest, UpAndDownStepAFocusedWheel) {
  NativeOffsetWheelCard card;
  card.show();
  card.activateWindow();
  // Keys sent to the window reach the focused widget only while the window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
  NativeDurationWheel& hours = card.hoursWheel();
  for (QWidget* w : std::initializer_list<QWidget*>{&hours, &hours.upButton(), &hours.downButton(),
                                                      card.quickButton("+1 小时"), card.quickButton("归零")}) {
    EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus);
  }
  int reported = -1;
  // The signal carries direction, days, hours and minutes; just the hours matter here.
  QObject::connect(&card, &NativeOffsetWheelCard::valuesChanged, [&](bool, int, int h, int) { reported = h; });
  hours.setFocus(Qt::TabFocusReason);
  // Sent to the window rather than to the wheel, so the test also covers that focus routes the key
  // there.
  QTest::keyClick(card.windowHandle(), Qt::Key_Up);
  QTest::keyClick(card.windowHandle(), Qt::Key_Up);
  EXPECT_EQ(hours.value(), 2);
  EXPECT_EQ(reported, 2);
  QTest::keyClick(card.windowHandle(), Qt::Key_Down);
  EXPECT_EQ(hours.value(), 1);
  // The first press goes from 1 to 0, and the other two press against the bound.
  for (int i = 0; i < 3; ++i) QTest::keyClick(card.windowHandle(), Qt::Key_Down);
  EXPECT_EQ(hours.value(), 0) << "never below the range";
  hours.setValue(23);
  QTest::keyClick(card.windowHandle(), Qt::Key_Up);
  EXPECT_EQ(hours.value(), 23) << "nor above it";
  // The presses at the bounds changed nothing, and must not have moved the focus to a neighbour
  // either.
  EXPECT_TRUE(hours.hasFocus()) << "the keys stay with the wheel";
}

TEST(NativeOffsetWheelCardTest, QuickButtonsSetAllFourValuesAndANeutralCardSaysSo) {
  NativeOffsetWheelCard card;
  std::tuple<bool, int, int, int> last{};
  QObject::connect(&card, &NativeOffsetWheelCard::valuesChanged,
                   [&](bool e, int d, int h, int m) { last = {e, d, h, m}; });
  // The 30 minutes set here must vanish with the first quick button, which replaces the whole
  // setting instead of adding to it.
  card.setValues(false, 0, 0, 30);
  // The label starts with a minus sign, not a hyphen, and the button is looked up by that text.
  card.quickButton(QString::fromUtf8("−1 小时"))->click();
  // The sign lives in the first value (true means earlier), so the hours stay positive: one hour
  // earlier is true, 0, 1, 0.
  EXPECT_EQ(last, std::make_tuple(true, 0, 1, 0));
  card.quickButton("+1 天")->click();
  EXPECT_EQ(last, std::make_tuple(false, 1, 0, 0));
  // The direction control has to follow the second quick button back to "later".
  EXPECT_EQ(card.direction().selection().toBool(), false);
  // The flag marks the card as neutral and wins over the text passed with it.
  card.setSummary("延后 1 天", true);
  EXPECT_EQ(card.summaryText(), "未设置偏移");
}

class NativeTimeEditSheetTest : public ::testing::Test {
 protected:
  // The grouped numbers expected below, such as 1,200, depend on the default locale. It is shared
  // by the whole process, so TearDown puts the system's back.
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }
  // The counts are fixed (3 in total, 2 succeeded, 1 skipped) and do not follow the number of
  // files a test passes in. The id j1 matches the job and undo routes.
  static QByteArray job(const QString& status, bool canUndo, const QString& finishedAt = "", const QString& error = "") {
    return QJsonDocument(QJsonObject{{"job_id", "j1"}, {"status", status}, {"mode", "offset"}, {"total", 3},
                                     {"processed", 3}, {"succeeded", 2}, {"failed", 0}, {"skipped", 1},
                                     {"percent", 100}, {"error", error}, {"finished_at", finishedAt},
                                     {"can_undo", canUndo}})
        .toJson();
  }
  FakeService fake;
  ManualClock clock;
};

TEST_F(NativeTimeEditSheetTest, TheTargetMomentSkipsADaylightSavingGapAndTakesTheFirstOfARepeatedHour) {
  const QTimeZone berlin("Europe/Berlin");
  ASSERT_TRUE(berlin.isValid());
  // 2024-03-31: 02:00 to 02:59 do not exist; 2024-10-27: 02:00 to 02:59 happen twice.
  const QDateTime gap = NativeTimeEditSheet::targetMoment(QDate(2024, 3, 31), 2, 30, berlin);
  // At that moment Berlin moves from UTC+1 to UTC+2, so 03:00 local time is 01:00 UTC.
  EXPECT_EQ(gap.toUTC(), QDateTime(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC)) << "03:00 local, the first time after";
  const QDateTime fold = NativeTimeEditSheet::targetMoment(QDate(2024, 10, 27), 2, 30, berlin);
  // Summer time is UTC+2, so the first 02:30 is 00:30 UTC; the second one would be 01:30 UTC.
  EXPECT_EQ(fold.toUTC(), QDateTime(QDate(2024, 10, 27), QTime(0, 30), Qt::UTC)) << "the summer-time 02:30";
  const QDateTime plain = NativeTimeEditSheet::targetMoment(QDate(2024, 6, 1), 25, 61, berlin);
  // 25:61 becomes 23:59, which in June is 21:59 UTC.
  EXPECT_EQ(plain.toUTC(), QDateTime(QDate(2024, 6, 1), QTime(21, 59), Qt::UTC)) << "hour and minute clamped";
  // Month and day have no leading zero, while hour and minute have two digits.
  EXPECT_EQ(NativeTimeEditSheet::setSummary(QDateTime(QDate(2024, 3, 5), QTime(8, 7))), "2024年3月5日 08:07");
}

TEST_F(NativeTimeEditSheetTest, SummariesSignsAndTheApplyButtonFollowTheSetting) {
  // The file count comes from the length of the path list, 1200 here, and the group count is
  // passed separately.
  NativeTimeEditSheet sheet(QStringList(1200, "/p.jpg"), 1100, fake.baseUrl(), {}, &clock);
  EXPECT_EQ(sheet.subtitle(), "1,100 组 · 1,200 个文件 · 本地原图");
  EXPECT_EQ(sheet.mode(), TimeEditMode::offset);
  EXPECT_TRUE(sheet.isNeutral());
  EXPECT_EQ(sheet.offsetCard().summaryText(), "未设置偏移");
  EXPECT_FALSE(sheet.applyButton().isEnabled()) << "a zero offset changes nothing";
  EXPECT_EQ(sheet.applyButton().text(), "开始修改 1200 个文件");
  EXPECT_EQ(NativeTimeEditSheet::offsetSummary(false, 0, 0, 5), "延后 5 分钟");
  EXPECT_EQ(NativeTimeEditSheet::offsetSummary(true, 2, 0, 0), "提前 2 天");
  // Units of zero are left out: no hours appear between the day and the minutes.
  EXPECT_EQ(NativeTimeEditSheet::offsetSummary(false, 1, 0, 30), "延后 1 天 30 分钟");

  sheet.offsetCard().quickButton(QString::fromUtf8("−1 小时"))->click();
  // The effective values carry the sign that the card keeps apart as a direction.
  EXPECT_EQ(sheet.effectiveHours(), -1);
  EXPECT_EQ(sheet.effectiveDays(), 0);
  EXPECT_EQ(sheet.offsetCard().summaryText(), "提前 1 小时");
  EXPECT_TRUE(sheet.applyButton().isEnabled());

  sheet.setMode(TimeEditMode::set);
  // The sheet is never shown in this test, so isVisible() would be false for both; isVisibleTo
  // asks whether showing the sheet would show them.
  EXPECT_TRUE(sheet.setSection().isVisibleTo(&sheet));
  EXPECT_FALSE(sheet.offsetCard().isVisibleTo(&sheet));
  sheet.setTarget(QDate(2024, 3, 5), 23, 59);
  EXPECT_EQ(sheet.setSummaryLabel().text(), "目标：2024年3月5日 23:59");
  sheet.setMode(TimeEditMode::offset);
  EXPECT_EQ(sheet.effectiveHours(), -1) << "the offset survives a mode change";

  NativeTimeEditSheet empty({}, 0, fake.baseUrl(), {}, &clock);
  // In this mode a zero offset plays no part, so the missing files alone keep the apply button
  // disabled.
  empty.setMode(TimeEditMode::set);
  EXPECT_FALSE(empty.applyButton().isEnabled());
  EXPECT_EQ(empty.applyButton().text(), "开始修改 0 个文件");
  EXPECT_TRUE(empty.previewButton().isEnabled());
}

TEST_F(NativeTimeEditSheetTest, ThePreviewShowsSevenSamplesAndTheResultFollowsTheJob) {
  QJsonArray samples;
  for (int i = 0; i < 20; ++i) {
    // The first three samples are the special ones: no time before, marked as skipped, and no time
    // after. Twenty are sent, to prove that the card stops at seven.
    QJsonObject s{{"path", QString("/p%1.jpg").arg(i)}, {"file_name", QString("p%1.jpg").arg(i)},
                  {"before", i == 0 ? "" : "2024-01-01 10:00:00"}, {"after", i == 2 ? "" : "2024-01-01 11:00:00"}};
    if (i == 1) s["status"] = "skipped";
    samples.append(s);
  }
  fake.on("POST", "api/photos/time/preview",
          {200, QJsonDocument(QJsonObject{{"total", 20}, {"valid", 1234}, {"skipped", 3}, {"will_skip", 2},
                                          {"samples", samples}})
                    .toJson()});
  bool closed = false;
  NativeTimeEditSheet sheet({"/p0.jpg", "/p1.jpg"}, 2, fake.baseUrl(), [&] { closed = true; }, &clock);
  EXPECT_TRUE(sheet.placeholder().isVisibleTo(&sheet));
  // The offset is still zero here: reading the times needs no setting, unlike applying.
  sheet.previewButton().click();
  ASSERT_TRUE(runUntil([&] { return sheet.store().preview().has_value(); }));
  EXPECT_EQ(sheet.sampleCard().rowCount(), 7);
  // Dividers stand between rows, so seven rows have six.
  EXPECT_EQ(sheet.sampleCard().dividerCount(), 6);
  EXPECT_EQ(sheet.sampleCard().cellText(0, 1), "无拍摄时间");
  EXPECT_EQ(sheet.sampleCard().cellText(1, 2), "跳过");
  EXPECT_EQ(sheet.sampleCard().cellText(2, 2), "—");
  // The three numbers are the reply's valid, skipped and will_skip, not counts of the samples.
  EXPECT_EQ(sheet.countLine().text(), "有效 1,234 个 · 跳过 3 个 · 其中 2 个没有可读时间");
  EXPECT_FALSE(sheet.placeholder().isVisibleTo(&sheet));

  fake.on("POST", "api/photos/time/apply", {200, R"({"job_id":"j1","status":"queued","total":2,"skipped":0})"});
  // The first poll finds the job still running and the second finds it done, so the state in
  // between can be checked.
  fake.onSequence("GET", "api/photos/time/job/j1",
                  {{200, job("applying", false)}, {200, job("done", true, "2024-03-05T10:00:00")}});
  // Lets the job be applied without choosing an offset first.
  sheet.setMode(TimeEditMode::set);
  sheet.applyButton().click();
  ASSERT_TRUE(runUntil([&] { return sheet.store().job().has_value(); }));
  EXPECT_EQ(sheet.resultTitle().text(), "正在修改…");
  EXPECT_FALSE(sheet.previewButton().isEnabled());
  EXPECT_FALSE(sheet.applyButton().isEnabled());
  EXPECT_TRUE(sheet.closeButton().isEnabled());
  // The store must already be waiting on the clock; advancing earlier would wake nobody and the
  // second poll would not come.
  ASSERT_TRUE(runUntil([&] { return clock.sleepers() > 0; }));
  clock.advance(500ms);
  ASSERT_TRUE(runUntil([&] { return !sheet.store().isApplying(); }));
  EXPECT_EQ(sheet.resultTitle().text(), "修改完成");
  // The service's "T" between date and time is shown as a space.
  EXPECT_TRUE(sheet.resultCounts().text().contains("2024-03-05 10:00:00"));
  EXPECT_TRUE(sheet.resultCounts().text().contains("跳过 1"));
  EXPECT_TRUE(sheet.undoButton().isVisibleTo(&sheet));
  // Done: the button is usable again at once, with the same setting.
  EXPECT_TRUE(sheet.applyButton().isEnabled());
  EXPECT_TRUE(sheet.applyButton().toolTip().isEmpty());
  EXPECT_EQ(sheet.applyButton().text(), "开始修改 2 个文件");

  fake.on("POST", "api/photos/time/undo/j1", {200, R"({"job_id":"j1","restored":2,"failed":0})"});
  // After the undo the job is read again. Its new state changes the title and, with can_undo
  // false, takes the undo button away.
  fake.on("GET", "api/photos/time/job/j1", {200, job("undone", false, "2024-03-05T10:01:00")});
  sheet.undoButton().click();
  ASSERT_TRUE(runUntil([&] { return !sheet.store().isUndoing() && !sheet.undoButton().isVisibleTo(&sheet); }));
  EXPECT_EQ(sheet.resultTitle().text(), "修改结束");
  // The 2 comes from restored in the undo answer, not from the job's counts.
  EXPECT_EQ(sheet.noticeLabel().text(), "已撤销本次修改，恢复 2 张照片");
  sheet.closeButton().click();
  EXPECT_TRUE(closed);
}

// The sheet is shorter than its content: the samples, the result and an error line appear
// below the setting, and the sheet scrolls them into view when they arrive.
TEST_F(NativeTimeEditSheetTest, WhatAnOperationBringsScrollsIntoView) {
  NativeTimeEditSheet sheet({"/p0.jpg", "/p1.jpg"}, 2, fake.baseUrl(), {}, &clock);
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  auto* scroll = sheet.findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  // The widget's rectangle is moved into the viewport's coordinates and must lie wholly inside; a
  // part in view is not enough.
  const auto inView = [&](const QWidget& w) {
    return w.isVisible() && scroll->viewport()->rect().contains(QRect(w.mapTo(scroll->viewport(), QPoint()), w.size()));
  };
  // The store reports its new state before the layout has caught up, so pending layout and scroll
  // events are run first.
  const auto settle = [&] {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  };

  fake.on("POST", "api/photos/time/preview", {500, "preview down"});
  // The preview works without an offset, but the apply further down would stay disabled with one
  // of zero.
  sheet.offsetCard().quickButton(QStringLiteral("+1 小时"))->click();
  sheet.previewButton().click();
  ASSERT_TRUE(runUntil([&] { return sheet.store().errorMessage().has_value(); }));
  settle();
  EXPECT_TRUE(inView(sheet.errorLine()));

  QJsonArray samples;
  for (int i = 0; i < 7; ++i) {
    samples.append(QJsonObject{{"path", QString("/p%1.jpg").arg(i)}, {"file_name", QString("p%1.jpg").arg(i)},
                               {"before", "2024-01-01 10:00:00"}, {"after", "2024-01-01 11:00:00"}});
  }
  fake.on("POST", "api/photos/time/preview",
          {200, QJsonDocument(QJsonObject{{"total", 7}, {"valid", 7}, {"skipped", 0}, {"samples", samples}}).toJson()});
  // Back to the top, so that the view reaches the samples by a new scroll and not by the position
  // the error line left.
  scroll->verticalScrollBar()->setValue(0);
  sheet.previewButton().click();
  ASSERT_TRUE(runUntil([&] { return sheet.store().preview().has_value() && !sheet.store().isPreviewing(); }));
  settle();
  EXPECT_TRUE(inView(sheet.sampleCard()));
  EXPECT_TRUE(inView(sheet.countLine()));

  fake.on("POST", "api/photos/time/apply", {200, R"({"job_id":"j1","status":"queued","total":2,"skipped":0})"});
  fake.on("GET", "api/photos/time/job/j1", {200, job("done", true, "2024-03-05T10:00:00")});
  scroll->verticalScrollBar()->setValue(0);
  sheet.applyButton().click();
  ASSERT_TRUE(runUntil([&] { return sheet.store().job().has_value(); }));
  settle();
  EXPECT_TRUE(inView(sheet.resultPanel()));
}

// A keyboard user previews, applies and undoes: Tab reaches every button of the sheet (the
// header's close, "今天", "读取前后时间", "关闭", the apply and the undo), and Space presses
// the one with the focus.
TEST_F(NativeTimeEditSheetTest, TheKeyboardReachesEveryButtonAndPressesIt) {
  fake.on("POST", "api/photos/time/preview", {200, R"({"total":1,"valid":1,"skipped":0,"samples":[]})"});
  fake.on("POST", "api/photos/time/apply", {200, R"({"job_id":"j1","status":"queued","total":1,"skipped":0})"});
  fake.on("GET", "api/photos/time/job/j1", {200, job("done", true, "2024-03-05T10:00:00")});
  fake.on("POST", "api/photos/time/undo/j1", {200, R"({"job_id":"j1","restored":1,"failed":0})"});
  bool closed = false;
  NativeTimeEditSheet sheet({"/p0.jpg"}, 1, fake.baseUrl(), [&] { closed = true; }, &clock);
  sheet.setMode(TimeEditMode::set);
  sheet.show();
  sheet.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
  // Presses Tab until the focus is lost or returns to a widget already seen, and gives back the
  // widgets in the order reached. The limit of 60 ends the walk if neither happens.
  const auto tabRound = [&] {
    QList<QWidget*> reached;
    for (int i = 0; i < 60; ++i) {
      QTest::keyClick(sheet.windowHandle(), Qt::Key_Tab);
      QWidget* w = QApplication::focusWidget();
      // This test has to come before the one for repeats, or the first date field would end the
      // round.
      if (!reached.isEmpty() && w == reached.last()) continue;  // Tab walks a date field's parts first
      if (!w || reached.contains(w)) break;
      reached << w;
    }
    return reached;
  };
  const auto pressWithKeyboard = [&](QAbstractButton& button) {
    for (int i = 0; i < 60 && !button.hasFocus(); ++i) QTest::keyClick(sheet.windowHandle(), Qt::Key_Tab);
    // In a lambda this ASSERT leaves just the lambda; the test itself goes on and fails later.
    ASSERT_TRUE(button.hasFocus()) << button.text().toStdString();
    QTest::keyClick(sheet.windowHandle(), Qt::Key_Space);
  };
  const QList<QWidget*> reached = tabRound();
  for (QWidget* button : std::initializer_list<QWidget*>{&sheet.todayButton(), &sheet.previewButton(), &sheet.closeButton(),
                                                          &sheet.applyButton()}) {
    EXPECT_TRUE(reached.contains(button)) << static_cast<QAbstractButton*>(button)->text().toStdString();
  }
  // The name alone would not do, as the lower close button may answer to it as well, so that one
  // is excluded by address.
  const auto headerClose = std::find_if(reached.begin(), reached.end(), [&](QWidget* w) {
    return w->accessibleName() == QStringLiteral("关闭") && w != &sheet.closeButton();
  });
  EXPECT_NE(headerClose, reached.end()) << "the header's close";

  pressWithKeyboard(sheet.previewButton());
  ASSERT_TRUE(runUntil([&] { return sheet.store().preview().has_value(); }));
  pressWithKeyboard(sheet.applyButton());
  ASSERT_TRUE(runUntil([&] { return sheet.undoButton().isVisibleTo(&sheet); }));
  // Visible is not enough: Tab passes over a disabled button, and the helper would use up its 60
  // presses.
  ASSERT_TRUE(runUntil([&] { return sheet.undoButton().isEnabled(); }));
  pressWithKeyboard(sheet.undoButton());
  ASSERT_TRUE(runUntil([&] { return !fake.requests("POST", "api/photos/time/undo/j1").empty(); }));
  pressWithKeyboard(sheet.closeButton());
  EXPECT_TRUE(closed);
}

// The error line shows the whole message over as many lines as it needs, a path with no place
// to break included; a raw reply as long as an HTML page is cut, and ends with "…".
TEST_F(NativeTimeEditSheetTest, TheErrorLineShowsTheWholeMessageAndMarksACut) {
  NativeTimeEditSheet sheet({"/p0.jpg"}, 1, fake.baseUrl(), {}, &clock);
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  auto* scroll = sheet.findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  sheet.offsetCard().quickButton(QStringLiteral("+1 小时"))->click();

  // 160 equal letters offer a normal word wrap no place to break.
  const QString path = QStringLiteral("/media/CARD/") + QString(160, QLatin1Char('x')) + QStringLiteral(".jpg");
  fake.on("POST", "api/photos/time/preview", {500, QJsonDocument(QJsonObject{{"detail", "无法读取 " + path}}).toJson()});
  sheet.previewButton().click();
  ASSERT_TRUE(runUntil([&] { return sheet.store().errorMessage().has_value() && !sheet.store().isPreviewing(); }));
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  QLabel& line = sheet.errorLine();
  QString shown = line.text();
  // Zero-width spaces in the label let long words wrap. They are no part of the message, so they
  // are taken out before comparing.
  shown.remove(QChar(0x200B));
  EXPECT_EQ(shown, *sheet.store().errorMessage()) << "whole";
  EXPECT_LE(line.width(), scroll->viewport()->width()) << "the path wraps instead of widening the sheet";
  // Being narrow enough could also mean cut off; a height of two lines shows that the text really
  // continues.
  EXPECT_GE(line.height(), 2 * line.fontMetrics().height()) << "over more than one line";

  QString page = QStringLiteral("<html><body>");
  while (page.size() < 8000) page += QStringLiteral("<p>upstream proxy error, please retry later</p>");
  fake.on("POST", "api/photos/time/preview", {502, page.toUtf8()});
  sheet.previewButton().click();
  // The earlier error is still set, so its presence proves nothing. The size tells the new
  // message, over 4000 characters, from the old one.
  ASSERT_TRUE(runUntil([&] { return sheet.store().errorMessage() && sheet.store().errorMessage()->size() > 4000 &&
                                    !sheet.store().isPreviewing(); }));
  QCoreApplication::processEvents();
  shown = line.text();
  shown.remove(QChar(0x200B));
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << "a cut says so";
  EXPECT_LT(shown.size(), sheet.store().errorMessage()->size());
  // Without its last character, the "…", the text must be an exact beginning of the full message.
  EXPECT_TRUE(sheet.store().errorMessage()->startsWith(shown.chopped(1)));
}

// "同时修改文件时间" is a switch (on at first) whose setting goes with the request; while each
// operation runs its button shows a spinner in place of its symbol.
TEST_F(NativeTimeEditSheetTest, TheFileTimeSwitchGoesOnTheWireAndButtonsSpinWhileBusy) {
  // The delay keeps the request open long enough to look at the busy state.
  fake.on("POST", "api/photos/time/preview", {200, R"({"total":1,"valid":1,"skipped":0,"samples":[]})", 300ms});
  NativeTimeEditSheet sheet({"/p0.jpg"}, 1, fake.baseUrl(), {}, &clock);
  DSSwitch& fileTime = sheet.fileTimeSwitch();
  EXPECT_TRUE(fileTime.isChecked());
  EXPECT_TRUE(sheet.updateFileTime());
  EXPECT_EQ(fileTime.accessibleName(), "同时修改文件时间");
  fileTime.click();
  EXPECT_FALSE(sheet.updateFileTime());

  sheet.offsetCard().quickButton(QStringLiteral("+1 小时"))->click();
  sheet.previewButton().click();
  ASSERT_TRUE(runUntil([&] { return sheet.store().isPreviewing(); }));
  EXPECT_TRUE(sheet.previewButton().isBusy());
  EXPECT_EQ(sheet.previewButton().text(), "读取中…");
  ASSERT_TRUE(runUntil([&] { return !sheet.store().isPreviewing(); }));
  EXPECT_FALSE(sheet.previewButton().isBusy());
  EXPECT_EQ(sheet.previewButton().text(), "读取前后时间");
  const auto sent = fake.requests("POST", "api/photos/time/preview");
  ASSERT_EQ(sent.size(), 1u);
  // Compared with a JSON false on purpose: a field left out would read as undefined and fail, so
  // the setting has to be sent even when it is off.
  EXPECT_EQ(QJsonDocument::fromJson(sent[0].body).object().value("update_file_time"), QJsonValue(false));
}

}  // namespace
