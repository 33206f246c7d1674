// Behaviour of the decorative pieces: noise and grain reference values, the folder palette,
// rolling digits, the two-step confirm button on virtual time, the spark trigger, and
// endless motion that stops while it cannot be seen.

#include "EventLoop.h"
#include "ManualClock.h"
#include "design/Appearance.h"
#include "design/DSAccessibleItems.h"
#include "design/DSBorderBeamOverlay.h"
#include "design/DSFluidOrbView.h"
#include "design/DSFolderPalette.h"
#include "design/DSHoverBreath.h"
#include "design/DSInlineAIStatusPill.h"
#include "design/DSInlineConfirmButton.h"
#include "design/DSMotionClock.h"
#include "design/DSOdometerCounter.h"
#include "design/DSPhotoFluidBackdropView.h"
#include "design/DSPhotoFolderView.h"
#include "design/DSShutterSparkBurstView.h"
#include "design/DSSilkRibbonTexture.h"
#include "design/DSStaticGrainOverlay.h"
#include "design/DSThemePreviewSelector.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// Takes a QPointF because the controls report their parts as QRectF; the point is in the widget's
// own coordinates and is rounded to a whole pixel.
void click(QWidget* widget, QPointF at) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, at.toPoint());
}

// Sends the enter or leave event straight to the widget and returns once it is handled. The real
// pointer does not move, so this suits only widgets whose platform events can't contradict it.
void hover(QWidget* widget, bool inside, QPointF at = {1, 1}) {
  if (inside) {
    QEnterEvent enter(at, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &enter);
  } else {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
  }
}

}  // namespace

TEST(SilkNoise, ReferenceValues) {
  // Lattice points give their hash; the origin's hash is zero, and fbm keeps the origin.
  struct Case {
    double x, y, noise;
  };
  // The last case lies on the negative side of a lattice cell: the floor of -1.25 is -2, while
  // truncation would give -1 and pick the wrong corners.
  const Case cases[] = {
      {0, 0, 0.0},
      {1, 0, 0.3256236159650143},
      {0, 1, 0.8193039737561776},
      {3, -2, 0.47439884325103776},
      {0.5, 0.5, 0.31239987880599074},
      {-1.25, 2.75, 0.572590264235076},
  };
  for (const Case& c : cases) EXPECT_NEAR(DSSilkRibbonTexture::valueNoise(c.x, c.y), c.noise, 1e-9) << c.x << "," << c.y;
  EXPECT_EQ(DSSilkRibbonTexture::fbm(0, 0), 0.0);
  EXPECT_NEAR(DSSilkRibbonTexture::fbm(0.3, 0.7), 0.5153936684242326, 1e-9);
  EXPECT_NEAR(DSSilkRibbonTexture::fbm(1.7, -1.02), 0.4238554119200423, 1e-9);
  // The steps give 17 by 15 sample points on both sides of zero, at changing positions within the
  // lattice cells. ASSERT stops at the first value out of range instead of reporting each of them.
  for (double x = -3; x < 3; x += 0.37)
    for (double y = -3; y < 3; y += 0.41) {
      const double f = DSSilkRibbonTexture::fbm(x, y);
      ASSERT_GE(f, 0);
      ASSERT_LT(f, 0.9375);
    }
}

TEST(SilkNoise, RibbonTexturesAreWarmPremultipliedAndFadeAtTheCorners) {
  const QImage& a = DSSilkRibbonTexture::ribbonA();
  const QImage& b = DSSilkRibbonTexture::ribbonB();
  ASSERT_EQ(a.size(), QSize(320, 320));
  // Compares addresses, not pixels: both calls must return the same image object.
  EXPECT_EQ(&a, &DSSilkRibbonTexture::ribbonA());  // made once
  // Pixels (column, row) against values worked out independently.
  struct Case {
    const QImage* image;
    int x, y;
    QRgb rgba;
  };
  // The values are premultiplied. In the first case alpha is 161, so the green of 138 stands for
  // 138 × 255 / 161 ≈ 219 and the blue of 109 for about 173, which is the tint of the fully opaque
  // last case.
  const Case cases[] = {
      {&a, 128, 80, qRgba(161, 138, 109, 161)}, {&a, 152, 80, qRgba(130, 111, 88, 130)},
      {&a, 160, 160, qRgba(0, 0, 0, 0)},        {&b, 160, 160, qRgba(75, 64, 51, 75)},
      {&b, 200, 100, qRgba(255, 219, 173, 255)},
  };
  for (const Case& c : cases) {
    // The bytes are read from the scan line because QImage's pixel accessors would undo the
    // premultiplication. At four bytes a pixel, column x starts at offset 4x.
    const uchar* raw = c.image->constScanLine(c.y) + c.x * 4;  // red, green, blue, alpha
    EXPECT_EQ(qRgba(raw[0], raw[1], raw[2], raw[3]), c.rgba) << c.x << "," << c.y;
  }
  for (const QImage* image : {&a, &b}) {
    // Offset 3 within a pixel is its alpha, so the corners must be fully transparent.
    for (QPoint corner : {QPoint(0, 0), QPoint(319, 0), QPoint(0, 319), QPoint(319, 319)})
      EXPECT_EQ(image->constScanLine(corner.y())[corner.x() * 4 + 3], 0);
    for (int y = 0; y < 320; ++y) {
      const uchar* row = image->constScanLine(y);
      // In a premultiplied image no channel may exceed alpha. Red is the one checked here, being
      // the largest channel of the warm tint.
      for (int x = 0; x < 320; ++x) ASSERT_LE(row[x * 4], row[x * 4 + 3]);
    }
  }
}

TEST(StaticGrain, FirstLevelsOpaqueAndTheSameEveryTime) {
  const QImage& grain = DSStaticGrainOverlay::grainImage();
  ASSERT_EQ(grain.size(), QSize(128, 128));
  const uchar* first = grain.constScanLine(0);
  // Pins the start of the generated sequence: a different seed, formula or drawing order changes
  // these four greys. The three colour channels must agree, so the grain carries no tint.
  const int levels[] = {44, 170, 179, 188};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(first[i * 4], levels[i]);
    EXPECT_EQ(first[i * 4 + 1], levels[i]);
    EXPECT_EQ(first[i * 4 + 2], levels[i]);
  }
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) ASSERT_EQ(grain.constScanLine(y)[x * 4 + 3], 255);
  // QImage compares by content, so a second run of the generator has to reproduce each pixel; a
  // generator fed by time or a random seed would fail.
  EXPECT_EQ(DSStaticGrainOverlay::generateGrain(), grain);

  DSStaticGrainOverlay overlay;
  EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
  // The grain image itself is opaque, so the faintness comes from this default opacity.
  EXPECT_DOUBLE_EQ(overlay.grainOpacity(), 0.032);
}

TEST(FolderPalette, SeedTable) {
  struct Case {
    QString seed;
    bool preferAmber;
    DSFolderPalette::Value palette;
  };
  // The amber preference wins over the seed: DCIM gives AmberGlass with it and OceanSlate, the
  // result of its hash, without it.
  const Case cases[] = {
      {QString(), false, DSFolderPalette::OceanSlate},
      {QString(), true, DSFolderPalette::AmberGlass},
      {QStringLiteral("DCIM"), true, DSFolderPalette::AmberGlass},
      {QStringLiteral("a"), false, DSFolderPalette::FrostSilver},
      {QStringLiteral("abc"), false, DSFolderPalette::SageMist},
      {QStringLiteral("DCIM"), false, DSFolderPalette::OceanSlate},
      {QStringLiteral("Photos Library"), false, DSFolderPalette::WarmSand},  // negative wrapped hash
  };
  for (const Case& c : cases)
    EXPECT_EQ(DSFolderPalette::forSeed(c.seed, c.preferAmber), c.palette) << c.seed.toStdString() << c.preferAmber;
  // The hash starts at 5381 and for each scalar multiplies by 33 and adds it: 177670 after a,
  // 5863208 after b, 193485963 after c. Its remainder by the five palettes is 3, which is
  // SageMist.
  EXPECT_EQ(DSFolderPalette::seedHash(QStringLiteral("abc")), 193485963u);
  // The hash wraps at 64 bits and is then read as signed. This seed is long enough to end up
  // negative, which exercises the use of the magnitude in choosing a palette.
  EXPECT_LT(qint64(DSFolderPalette::seedHash(QStringLiteral("Photos Library"))), 0);

  // Unicode scalars, not what the reader sees: composed and decomposed é differ.
  EXPECT_NE(DSFolderPalette::seedHash(QStringLiteral("caf\u00e9")), DSFolderPalette::seedHash(QStringLiteral("cafe\u0301")));
  // A character outside the basic plane counts once, as one scalar.
  EXPECT_EQ(DSFolderPalette::seedHash(QStringLiteral("\U0001F4F7")), 5381u * 33 + 0x1F4F7);

  // -2^63 has no signed magnitude; its unsigned one, 2^63, leaves remainder 3.
  EXPECT_EQ(DSFolderPalette::forHash(quint64(1) << 63), DSFolderPalette::SageMist);
  // An unsigned remainder would differ: 2^64 - 6 leaves 0, which is FrostSilver, so this case
  // shows that the sign is taken off first.
  EXPECT_EQ(DSFolderPalette::forHash(quint64(-6)), DSFolderPalette::OceanSlate);  // |−6| leaves 1
}

TEST(FolderPalette, DarkLabelsAndColours) {
  for (const DSFolderPalette palette : DSFolderPalette::allCases()) {
    EXPECT_FALSE(palette.usesDarkLabel(true));
    // Only these two palettes take a dark label, and only when the argument is false; with true
    // none of them does.
    const bool pale = palette == DSFolderPalette::FrostSilver || palette == DSFolderPalette::WarmSand;
    EXPECT_EQ(palette.usesDarkLabel(false), pale);
    EXPECT_EQ(palette.backColors(false).size(), 2);
    EXPECT_EQ(palette.flapColors(true).size(), 3);
  }
  // The palette is chosen by a remainder of 5, so adding a case would shift the palettes of
  // existing seeds along with this count.
  EXPECT_EQ(DSFolderPalette::allCases().size(), 5);
  EXPECT_EQ(DSFolderPalette(DSFolderPalette::OceanSlate).accentColor().resolve(true),
            DSFolderPalette(DSFolderPalette::OceanSlate).accentColor().resolve(false));
  // The tolerance leaves room for an alpha kept in 8 bits, where 0.88 becomes 224 / 255 ≈ 0.8784.
  EXPECT_NEAR(DSFolderPalette(DSFolderPalette::AmberGlass).flapColors(false)[1].alphaF(), 0.88, 0.002);
}

TEST(Odometer, GroupsDigitsAndRollsOnlyTheChangedOnes) {
  // The thousands separator comes from the default locale, so it is set before the counter formats
  // its first value. It is process-wide and is put back at the end of the test.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  DSOdometerCounter counter(1234);
  EXPECT_EQ(counter.text(), QStringLiteral("1,234"));

  struct Case {
    const char* from;
    const char* to;
    QString rolling;  // per position from the right: r rolls, . stays
  };
  // Texts are lined up from the right. From 1,299 to 1,300 the last three digits change while the
  // comma and the 1 stay. From 10 to 9 the result still has two positions, because a character
  // that disappears rolls too.
  const Case cases[] = {
      {"1,234", "1,235", QStringLiteral("r....")},
      {"1,234", "1,234", QStringLiteral(".....")},
      {"999", "1,000", QStringLiteral("rrrrr")},
      {"10", "9", QStringLiteral("rr")},
      {"1,299", "1,300", QStringLiteral("rrr..")},
  };
  for (const Case& c : cases) {
    QString got;
    for (const auto& cell : DSOdometerCounter::cells(QString::fromLatin1(c.from), QString::fromLatin1(c.to)))
      got += cell.rolls() ? u'r' : u'.';
    EXPECT_EQ(got, c.rolling) << c.from << " → " << c.to;
  }

  counter.show();
  // The width is taken before the change, so that both a roll and the narrow digits of 1111 can be
  // compared with it; a width that varied would make the neighbouring widgets jump.
  const int widthBefore = counter.sizeHint().width();
  counter.setValue(1235);
  EXPECT_TRUE(counter.isRolling());
  EXPECT_EQ(counter.sizeHint().width(), widthBefore);  // digits share one width
  // The roll runs in real time, so the test waits for its end with a generous limit instead of a
  // fixed pause.
  EXPECT_TRUE(runUntil([&] { return !counter.isRolling(); }, 3s));
  counter.setValue(1111);
  EXPECT_EQ(counter.sizeHint().width(), widthBefore);
  QLocale::setDefault(QLocale::c());
}

TEST(StatusPill, PercentageShowsOnlyWhileRunningWithKnownProgress) {
  // The percentage is cut off, not rounded: 42.6 becomes 42, and 99.9 stays at 99 so that 100
  // appears only at completion. Progress outside 0 to 1 is clamped.
  EXPECT_EQ(DSInlineAIStatusPill::percent(0.426), 42);
  EXPECT_EQ(DSInlineAIStatusPill::percent(1.3), 100);
  EXPECT_EQ(DSInlineAIStatusPill::percent(-0.2), 0);
  EXPECT_EQ(DSInlineAIStatusPill::percent(0.999), 99);

  DSInlineAIStatusPill pill(QStringLiteral("正在识别场景"), 0.426, true);
  EXPECT_EQ(pill.percentText(), QStringLiteral("42%"));
  EXPECT_TRUE(pill.orb().isActive());
  const int withPercent = pill.sizeHint().width();

  // Progress is still 0.426 here; stopping alone hides the percentage, rests the orb and gives the
  // space back.
  pill.setRunning(false);
  EXPECT_EQ(pill.percentText(), std::nullopt);
  EXPECT_FALSE(pill.orb().isActive());
  EXPECT_LT(pill.sizeHint().width(), withPercent);

  pill.setRunning(true);
  pill.setProgress(std::nullopt);
  EXPECT_EQ(pill.percentText(), std::nullopt);  // nor the spacer
  EXPECT_LT(pill.sizeHint().width(), withPercent);
}

class ConfirmButton : public ::testing::Test {
 protected:
  // Each test gets a new fixture and with it a new clock. Time moves only through advance, so the
  // delay can be tested to the millisecond, and the clock outlives the buttons declared inside the
  // test.
  ManualClock clock_;
};

TEST_F(ConfirmButton, ArmsThenConfirmsOnceOrDisarmsAfterThreeSixSeconds) {
  DSInlineConfirmButton button(QStringLiteral("删除"), QStringLiteral("确认删除"), QStringLiteral("trash"), nullptr, clock_);
  QSignalSpy confirmed(&button, &DSInlineConfirmButton::confirmed);
  // No layout manages the button, so the test gives it its preferred size itself, before the
  // rectangles are read.
  button.resize(button.sizeHint());
  button.show();
  const qreal restingWidth = button.mainButtonRect().width();

  click(&button, button.mainButtonRect().center());
  EXPECT_TRUE(button.isArmed());
  EXPECT_EQ(confirmed.count(), 0);  // nothing happens on the first click
  EXPECT_FALSE(button.cancelButtonRect().isEmpty());
  EXPECT_GT(button.mainButtonRect().width(), restingWidth);  // padding 11 → 13 and the longer title

  // Not confirmed: it rests again by itself after 3.6 s, not before.
  clock_.advance(3599ms);
  EXPECT_TRUE(button.isArmed());
  clock_.advance(1ms);
  EXPECT_FALSE(button.isArmed());
  EXPECT_EQ(confirmed.count(), 0);

  // Confirmed: the action runs once and the pending disarm is dropped.
  button.resize(button.sizeHint());
  click(&button, button.mainButtonRect().center());
  button.resize(button.sizeHint());
  click(&button, button.mainButtonRect().center());
  EXPECT_EQ(confirmed.count(), 1);
  EXPECT_FALSE(button.isArmed());
  // Attached only after the confirmation, so the disarming that came with it is not counted.
  // Advancing by 4 s passes the 3.6 s at which a disarm left pending would come due.
  QSignalSpy armedChanges(&button, &DSInlineConfirmButton::armedChanged);
  clock_.advance(4s);
  EXPECT_EQ(armedChanges.count(), 0);
}

TEST_F(ConfirmButton, ReArmingRestartsTheDelayAndCancelOrDisabledRunNothing) {
  DSInlineConfirmButton button(QStringLiteral("移除"), QStringLiteral("确认"), QStringLiteral("trash"), nullptr, clock_);
  QSignalSpy confirmed(&button, &DSInlineConfirmButton::confirmed);
  button.resize(button.sizeHint());
  button.show();

  click(&button, button.mainButtonRect().center());
  clock_.advance(2s);
  button.resize(button.sizeHint());
  click(&button, button.cancelButtonRect().center());  // cancel
  EXPECT_FALSE(button.isArmed());
  EXPECT_EQ(confirmed.count(), 0);
  button.resize(button.sizeHint());
  click(&button, button.mainButtonRect().center());  // armed again at 2 s
  // Armed at 0 s, cancelled and armed again at 2 s, the clock now reads 5 s. The first delay would
  // have ended at 3.6 s, the second ends at 5.6 s, which the next 600 ms reach.
  clock_.advance(3s);
  EXPECT_TRUE(button.isArmed());  // the first arming's 3.6 s have passed, the second's not
  clock_.advance(600ms);
  EXPECT_FALSE(button.isArmed());

  // Leaving the screen drops the pending disarm but keeps the armed look.
  button.resize(button.sizeHint());
  click(&button, button.mainButtonRect().center());
  // Five seconds are well past the delay, so a disarm that survived hiding would show up in the
  // check below.
  button.hide();
  clock_.advance(5s);
  EXPECT_TRUE(button.isArmed());

  DSInlineConfirmButton disabled(QStringLiteral("删除"), QStringLiteral("确认删除"), QStringLiteral("trash"), nullptr, clock_);
  // This blocks the action without taking the button out of the Tab order: a click must not arm
  // it, yet its focus policy is unchanged.
  disabled.setActionDisabled(true);
  disabled.resize(disabled.sizeHint());
  disabled.show();
  click(&disabled, disabled.mainButtonRect().center());
  EXPECT_FALSE(disabled.isArmed());
  EXPECT_EQ(disabled.focusPolicy(), Qt::TabFocus) << "reached with Tab, never taken by a click";
}

TEST(SparkBurst, FiresOncePerNewPositiveToken) {
  DSShutterSparkBurstView view;
  view.resize(200, 100);
  EXPECT_DOUBLE_EQ(view.travel(), 42);
  EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));

  struct Step {
    int token;
    qsizetype sparksAfter;
  };
  // A burst needs a positive token that differs from the last one. The repeated 1 adds nothing;
  // the 0 adds nothing either but is remembered, so the following 1 fires again. Jumping from 1 to
  // 3 makes one burst, not two. The bursts add up because no events run between the steps.
  const Step steps[] = {{0, 0}, {1, 12}, {1, 12}, {0, 12}, {1, 24}, {3, 36}};
  for (const Step& s : steps) {
    view.setTriggerToken(s.token);
    EXPECT_EQ(view.sparks().size(), s.sparksAfter) << "token " << s.token;
  }
  // Twelve sparks 30° apart, the first straight to the right.
  EXPECT_DOUBLE_EQ(view.sparks()[0].angle, 0);
  // Twelve sparks share the full circle, so neighbours are 2π / 12 = π / 6 apart.
  EXPECT_NEAR(view.sparks()[1].angle, M_PI / 6, 1e-12);

  // Tokens 4 and 5 are both new, so only the spark count can hold the bursts back; zero and
  // negative counts give none, and the total stays at 36.
  view.setSparkCount(0);
  view.setTriggerToken(4);
  view.setSparkCount(-3);
  view.setTriggerToken(5);
  EXPECT_EQ(view.sparks().size(), 36);

  // Not laid out yet: the burst is dropped but its token counts.
  DSShutterSparkBurstView unsized;
  unsized.resize(1, 40);
  unsized.setTriggerToken(1);
  EXPECT_TRUE(unsized.sparks().isEmpty());
  EXPECT_EQ(unsized.lastToken(), 1);

  // The sparks are aged away only now, with the view shown and events running.
  view.show();
  EXPECT_TRUE(runUntil([&] { return view.sparks().isEmpty(); }, 3s));  // each spark lives 0.48 s
}

TEST(DecorativeMotion, RunsOnlyWhileSeen) {
  // The window is declared first and becomes the parent of the widgets through its layout, so they
  // are deleted with it when the test ends.
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* orb = new DSFluidOrbView(22, true);
  auto* backdrop = new DSPhotoFluidBackdropView(true);
  backdrop->setMinimumSize(120, 80);
  auto* card = new QWidget;
  card->setMinimumSize(120, 60);
  auto* beam = DSBorderBeamOverlay::install(card);
  layout->addWidget(orb);
  layout->addWidget(backdrop);
  layout->addWidget(card);
  const DSMotionClock* clocks[] = {&orb->motion(), &backdrop->motion(), &beam->motion()};
  // Asks whether all three clocks are in the given state. allRunning(false) therefore means that
  // none of them runs, not merely that one has stopped.
  auto allRunning = [&](bool running) {
    for (const DSMotionClock* c : clocks)
      if (c->isRunning() != running) return false;
    return true;
  };
  EXPECT_TRUE(allRunning(false));  // never shown

  window.show();
  // Showing a window takes effect through platform events, so the start is awaited. ASSERT ends
  // the test here, because the later steps prove nothing about clocks that never started.
  ASSERT_TRUE(runUntil([&] { return allRunning(true); }, 5s));
  const qreal start = orb->motion().seconds();
  EXPECT_TRUE(runUntil([&] { return orb->spinDegrees() > 0 && orb->motion().seconds() > start; }, 5s));

  window.showMinimized();
  EXPECT_TRUE(runUntil([&] { return allRunning(false); }, 5s));
  const qreal paused = orb->motion().seconds();
  runFor(50ms);  // time has to pass to show a paused clock ignores it; more only makes it surer
  // The comparison is exact: a paused clock must not creep forward at all.
  EXPECT_DOUBLE_EQ(orb->motion().seconds(), paused);  // time stands still

  window.showNormal();
  EXPECT_TRUE(runUntil([&] { return allRunning(true); }, 5s));

  // A hidden widget stops on its own, while its window shows.
  backdrop->hide();
  EXPECT_TRUE(runUntil([&] { return !backdrop->motion().isRunning(); }, 5s));
  EXPECT_TRUE(orb->motion().isRunning());
  window.hide();
  EXPECT_TRUE(runUntil([&] { return allRunning(false); }, 5s));

  // Too small to show anything: no motion either.
  window.show();
  // The backdrop was hidden explicitly, and Qt keeps such a child hidden when its window is shown
  // again, so it needs its own show().
  backdrop->show();
  backdrop->setMinimumSize(0, 0);
  backdrop->setFixedSize(1, 1);
  // One short side is enough to stop the beam, although the card is still 40 px tall.
  card->setFixedSize(2, 40);
  // The new sizes reach the widgets through layout and resize events, which have to be handled
  // before the clocks are read.
  QApplication::processEvents();
  EXPECT_FALSE(backdrop->motion().isRunning());
  EXPECT_FALSE(beam->motion().isRunning());
  card->setFixedSize(120, 60);
  EXPECT_TRUE(runUntil([&] { return beam->motion().isRunning(); }, 5s));

  // The beam lies over the card's visible shape and lets every click through to it.
  EXPECT_EQ(beam->geometry(), card->rect());
  // childAt passes over widgets that are transparent for mouse events, so finding nothing at the
  // centre means the click belongs to the card itself.
  EXPECT_EQ(card->childAt(card->rect().center()), nullptr);
  // A beam added through install is thinner and slower than one built directly, whose defaults are
  // checked just below; the two sets of values are separate.
  EXPECT_DOUBLE_EQ(beam->lineWidth(), 1.5);
  EXPECT_DOUBLE_EQ(beam->duration(), 7);
  // A child of the card that lives on the stack. It is declared after the window and so destroyed
  // first, which takes it off the card before the card deletes its children.
  const DSBorderBeamOverlay direct(card);
  EXPECT_DOUBLE_EQ(direct.lineWidth(), 1.6);
  EXPECT_DOUBLE_EQ(direct.duration(), 6.5);

  // An inactive orb rests unrotated even when seen.
  orb->configure(22, false, DS::Color::accent);
  EXPECT_TRUE(runUntil([&] { return !orb->motion().isRunning(); }, 5s));
  EXPECT_EQ(orb->spinDegrees(), 0);
}

TEST(FluidOrb, SizeChangesBelowHalfAPointAreIgnored) {
  DSFluidOrbView orb(22, false);
  EXPECT_EQ(orb.sizeHint(), QSize(22, 22));
  // A difference of 0.4 is dropped and the size stays exactly 22; the next call differs by 1 and
  // goes through, together with its active flag.
  orb.configure(22.4, false, DS::Color::accent);
  EXPECT_DOUBLE_EQ(orb.orbSize(), 22);
  orb.configure(23, true, DS::Color::accent);
  EXPECT_EQ(orb.sizeHint(), QSize(23, 23));
  EXPECT_TRUE(orb.isActive());
}

TEST(FluidBackdrop, ColourChangesAreGatedByTheirSignature) {
  DSPhotoFluidBackdropView backdrop(false);
  const QColor c1(200, 120, 60), c2(40, 90, 160), c3(90, 150, 100);
  backdrop.updateColors(Qt::black, c1, c2, c3, false, true);
  const QString first = backdrop.signature();
  // The signature opens with the light flag followed by the ribbon flag, matching the last two
  // arguments of updateColors.
  EXPECT_TRUE(first.startsWith(QStringLiteral("false-true-")));
  // The backdrop was constructed with false, so it is the update that switched the ribbons on.
  EXPECT_TRUE(backdrop.showsSilkRibbons());
  const auto blobs = backdrop.blobColors();
  EXPECT_EQ(blobs[3], c1);  // the fourth blob repeats c1

  // The base colour alone is not part of the signature: nothing changes.
  backdrop.updateColors(Qt::white, c1, c2, c3, false, true);
  EXPECT_EQ(backdrop.signature(), first);
  // The colours are the same as before; the ribbon flag alone has to change the signature, or the
  // ribbons would stay visible.
  backdrop.updateColors(Qt::white, c1, c2, c3, false, false);
  EXPECT_NE(backdrop.signature(), first);
  EXPECT_FALSE(backdrop.showsSilkRibbons());
}

TEST(HoverBreath, EnlargesWhileHoveredAndSettlesBack) {
  QWidget target;
  target.resize(100, 40);
  // The target is declared before the breath and so outlives it.
  DSHoverBreath breath(&target);
  EXPECT_DOUBLE_EQ(breath.scale(), 1.028);
  EXPECT_DOUBLE_EQ(breath.brightness(), 0.015);
  hover(&target, true);
  EXPECT_TRUE(breath.isHovering());
  // The scale approaches its goal by animation, so the test waits until it is within 0.0001. At
  // full scale the 100 px target is drawn 102.8 px wide.
  EXPECT_TRUE(runUntil([&] { return std::abs(breath.currentScale() - 1.028) < 1e-4; }, 5s));
  const QRectF r(0, 0, 100, 40);
  EXPECT_EQ(breath.transform(r).map(r.center()), r.center());  // about its centre
  hover(&target, false);
  EXPECT_TRUE(runUntil([&] { return std::abs(breath.currentScale() - 1) < 1e-4; }, 5s));
}

TEST(ThemeSelector, ClicksSetTheModeAndReportEveryTime) {
  DSThemePreviewSelector selector;
  // The selector is in no layout, so it gets its width here, which its tiles then share.
  selector.resize(480, selector.sizeHint().height());
  selector.show();
  QSignalSpy chosen(&selector, &DSThemePreviewSelector::chosen);
  QSignalSpy changed(&selector, &DSThemePreviewSelector::modeChanged);

  ASSERT_EQ(DSThemePreviewSelector::options().size(), 3);
  EXPECT_EQ(DSThemePreviewSelector::options()[2].title, QStringLiteral("徕卡深炭暗房"));
  QWidget* system = selector.tile(0);
  click(system, QPointF(2, system->height() - 2));  // beside the texts still counts
  EXPECT_EQ(selector.mode(), QStringLiteral("system"));
  click(system, system->rect().center());
  // Both clicks are reported as chosen, but the second leaves the mode as it was, so modeChanged
  // fires once. A listener that must react to each click therefore needs chosen.
  EXPECT_EQ(chosen.count(), 2);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(chosen.at(1).at(0).toString(), QStringLiteral("system"));

  // Bound to the stored appearance mode: a click applies it, a stored change shows.
  selector.bindToAppearance();
  // Goes through both directions of the binding: the click writes dark to the shared appearance,
  // then a change made there comes back to the selector.
  click(selector.tile(2), selector.tile(2)->rect().center());
  EXPECT_EQ(Appearance::shared().mode(), QStringLiteral("dark"));
  Appearance::shared().setMode(QStringLiteral("light"));
  EXPECT_EQ(selector.mode(), QStringLiteral("light"));
  // Puts the shared mode back so that later tests don't inherit it.
  Appearance::shared().setMode(QStringLiteral("system"));

  // Three equal tiles, 12 apart.
  const int w0 = selector.tile(0)->width();
  EXPECT_EQ(selector.tile(1)->width(), w0);
  // The tile widgets sit only 4 px apart where 12 px are seen, so 8 px of the visible gap lie
  // inside the widgets. The tolerance of 1 absorbs whole-pixel widths.
  EXPECT_NEAR(selector.tile(1)->x() - selector.tile(0)->x() - w0, 12 - 8, 1);
}

TEST(PhotoFolder, SizesSmallFoldersAndHover) {
  struct UrlCase {
    qreal width;
    const char* size;
  };
  // The two widths enclose the switch: up to 90 the 240 thumbnail is requested, above it the 480
  // one.
  for (const UrlCase& c : {UrlCase{90, "240"}, UrlCase{91, "480"}}) {
    const QUrl url = DSPhotoFolderView::thumbnailUrl(QStringLiteral("/photos/a+b.jpg"), c.width);
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("size")), QString::fromLatin1(c.size));
    // The plus sign must come back as itself, since a path with a space in its place would name
    // another photo.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded), QStringLiteral("/photos/a+b.jpg"));
    EXPECT_TRUE(url.path().endsWith(QStringLiteral("/api/thumbnail")));
  }
  EXPECT_TRUE(DSPhotoFolderView::thumbnailUrl(QString(), 120).isEmpty());
  // A width of 80 still has the small shadow here, while a folder of width 80 no longer counts as
  // small below: one limit includes 80, the other does not.
  EXPECT_EQ(DSPhotoFolderView::leafShadowRadius(80), 2.5);
  EXPECT_EQ(DSPhotoFolderView::leafShadowRadius(81), 7);

  DSPhotoFolderView small({}, {79, 60});
  small.setBadgeText(QStringLiteral("12 张"));
  EXPECT_TRUE(small.isSmall());
  // Being small hides the row even though a badge text is set.
  EXPECT_FALSE(small.showsBadgeRow());
  EXPECT_DOUBLE_EQ(small.flapRimWidth(), 0.65);
  EXPECT_EQ(small.shadowRadiusAndOffset(true), QPointF(3.5, 1.5));
  DSPhotoFolderView wide({}, {80, 60});
  EXPECT_FALSE(wide.isSmall());
  EXPECT_FALSE(wide.showsBadgeRow());  // no texts, no row
  wide.setSubBadgeText(QStringLiteral("2024"));
  // One text is enough for the row: the badge is empty and only the sub-badge remains.
  wide.setBadgeText(QString());
  EXPECT_TRUE(wide.showsBadgeRow());
  EXPECT_EQ(wide.shadowRadiusAndOffset(true), QPointF(16, 8));

  // The pointer moved for real, so the platform's own enter and leave events agree.
  QWidget window;
  auto* folder = new DSPhotoFolderView({QStringLiteral("/p/1.jpg")}, {176, 120}, &window);
  // Set before the window is shown, so the folder never loads a picture for its made-up path.
  folder->setThumbnailSource(nullptr, {});
  folder->move(40, 40);
  window.resize(320, 280);
  window.show();
  const QPoint inside = folder->mapTo(&window, folder->folderRect().center().toPoint());
  const QPoint room = folder->mapTo(&window, QPoint(2, 2));  // the shadow's room, not the folder
  const QPoint away(window.width() - 2, window.height() - 2);
  folder->setInteractiveHover(false);
  QTest::mouseMove(&window, inside);
  EXPECT_FALSE(folder->isOpenNow());
  // The pointer leaves before hovering is switched on, so the next move enters the folder afresh.
  QTest::mouseMove(&window, away);
  folder->setInteractiveHover(true);
  // This point is inside the widget but outside folderRect, which shows that the folder opens by
  // its drawn shape and not by the widget's bounds.
  QTest::mouseMove(&window, room);
  EXPECT_FALSE(folder->isOpenNow());
  QTest::mouseMove(&window, inside);
  EXPECT_TRUE(folder->isOpenNow());
  // isOpenNow changes at once with the pointer, while openProgress follows by animation and has to
  // be awaited.
  EXPECT_TRUE(runUntil([&] { return folder->openProgress() > 0.99; }, 5s));
  QTest::mouseMove(&window, away);
  EXPECT_FALSE(folder->isOpenNow());
  EXPECT_TRUE(runUntil([&] { return folder->openProgress() < 0.01; }, 5s));
  EXPECT_TRUE(folder->leafImage(0).isNull());  // no thumbnail source: placeholders
}

// The small controls give screen readers what they paint: the counter its formatted value,
// the status pill its text and percentage, the confirm button its two buttons (the cancel one
// only while armed, both pressable), the theme tiles their titles with the chosen one selected.
TEST_F(ConfirmButton, SmallControlsSpeakToAssistiveTechnology) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  DSOdometerCounter counter(1234);
  EXPECT_EQ(counter.accessibleName(), "1,234");
  counter.setValue(56789);
  EXPECT_EQ(counter.accessibleName(), "56,789");
  QLocale::setDefault(QLocale::c());

  DSInlineAIStatusPill pill(QStringLiteral("识别中 · 已更新 12 张"), 0.426, true);
  EXPECT_EQ(pill.accessibleName(), "识别中 · 已更新 12 张 42%");
  pill.setRunning(false);
  EXPECT_EQ(pill.accessibleName(), "识别中 · 已更新 12 张");

  DSInlineConfirmButton button(QStringLiteral("删除"), QStringLiteral("确认删除"), QStringLiteral("trash"), nullptr, clock_);
  QSignalSpy confirmed(&button, &DSInlineConfirmButton::confirmed);
  // Reads the items anew on each call, because the list changes with the armed state.
  auto names = [&] {
    QStringList out;
    for (const auto& item : DSAccessibleItems::items(&button)) out << item.name;
    return out;
  };
  EXPECT_EQ(names(), QStringList({"删除"}));
  // Item 0 is the main button; while armed, item 1 is the cancel button, which is why the second
  // press disarms without confirming.
  ASSERT_TRUE(DSAccessibleItems::press(&button, 0));
  EXPECT_TRUE(button.isArmed());
  EXPECT_EQ(names(), QStringList({"确认删除", "取消"}));
  ASSERT_TRUE(DSAccessibleItems::press(&button, 1));
  EXPECT_FALSE(button.isArmed());
  EXPECT_EQ(confirmed.count(), 0);
  // The keyboard: Space arms, Escape disarms, Return confirms an armed button.
  QTest::keyClick(&button, Qt::Key_Space);
  EXPECT_TRUE(button.isArmed());
  QTest::keyClick(&button, Qt::Key_Escape);
  EXPECT_FALSE(button.isArmed());
  QTest::keyClick(&button, Qt::Key_Space);
  // The earlier Space armed the button again after Escape, so this Return is the one confirmation
  // counted; the presses and keys before it confirmed nothing.
  QTest::keyClick(&button, Qt::Key_Return);
  EXPECT_EQ(confirmed.count(), 1);
  button.setActionDisabled(true);
  // With the action disabled, the press must be refused and report so through its return value.
  EXPECT_FALSE(DSAccessibleItems::press(&button, 0));

  DSThemePreviewSelector selector;
  selector.resize(480, selector.sizeHint().height());
  const auto tiles = DSAccessibleItems::items(&selector);
  ASSERT_EQ(tiles.size(), 3u);
  EXPECT_EQ(tiles[0].name, "跟随系统，自动日夜切换");
  EXPECT_EQ(tiles[2].name, "徕卡深炭暗房，沉浸暗房调光");
  // The selector is not bound to the shared appearance here, so choosing light changes only its
  // own mode and nothing has to be put back.
  ASSERT_TRUE(DSAccessibleItems::press(&selector, 1));
  EXPECT_EQ(selector.mode(), "light");
  // The items are asked for again because tiles was read before the press.
  EXPECT_TRUE(DSAccessibleItems::items(&selector)[1].selected);
  EXPECT_FALSE(DSAccessibleItems::items(&selector)[0].selected);
}
