// Renders every component in both appearances to <build>/design-gallery/*.png for a visual
// check, and measures the few pixels and sizes that must hold exactly.

#include "GalleryCanvas.h"
#include "design/Appearance.h"
#include "design/ColdCacheStatusBanner.h"
#include "design/DS.h"
#include "design/DSPillButton.h"
#include "design/DSSegmentedControl.h"
#include "design/DSSurfaceFrame.h"
#include "design/NativePageHeader.h"
#include "design/NativeSectionHeader.h"
#include "design/ReviewPalette.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Sample widgets are built by deferred functions, pictured as PNG files and, in a few cases,
// measured. components() pairs a file name with a builder, and the gallery test switches the
// shared Appearance before it calls the builders, so each widget is created under the mode it is
// pictured in. The other tests put a few widgets into a host from canvas() and compare their
// rectangles or pixels. Widgets are created without a parent and pass to the host through its
// layouts, so the host must outlive every pointer into it. The fixture resets the appearance after
// each test.
QLabel* cardLabel(const QString& text) {
  auto* l = new QLabel(text);
  l->setFont(DS::Font::cardTitle());
  return l;
}

// The label goes in before the size is taken, because sizeHint() has to include the text and the
// padding.
DSSurfaceFrame* surface(const DSSurface& s, const QString& text) {
  auto* f = new DSSurfaceFrame(s);
  f->setPadding(QMargins(14, 12, 14, 12));
  auto* l = new QVBoxLayout(f);
  l->addWidget(cardLabel(text));
  // expandedTo() takes the larger value per axis, so 150 by 70 is a floor: a hint of 180 by 50
  // gives 180 by 70.
  f->setFixedSize(f->sizeHint().expandedTo(QSize(150, 70)));
  return f;
}

using Builder = std::function<std::unique_ptr<QWidget>()>;

// Returns functions rather than finished widgets, so that a second call under another mode builds
// everything afresh. The name becomes the first part of the picture's file name and must stay
// unique, or one picture would overwrite another.
std::vector<std::pair<QString, Builder>> components() {
  return {
      {"surfaces",
       [] {
         return canvas([](QVBoxLayout* v) {
           auto* g = new QGridLayout;
           g->setSpacing(18);
           g->addWidget(surface(DSSurface::card(), QStringLiteral("卡片 card")), 0, 0);
           g->addWidget(surface(DSSurface::card(14, true), QStringLiteral("elevated 抬升")), 0, 1);
           g->addWidget(surface(DSSurface::heroCard(), QStringLiteral("Hero 主卡")), 0, 2);
           g->addWidget(surface(DSSurface::scrollCard(), QStringLiteral("scroll 滚动卡")), 1, 0);
           g->addWidget(surface(DSSurface::scrollHeroCard(), QStringLiteral("scroll hero")), 1, 1);
           g->addWidget(surface(DSSurface::glassRect(), QStringLiteral("玻璃 glass rect")), 1, 2);
           g->addWidget(surface(DSSurface::pill(), QStringLiteral("pill 胶囊")), 2, 0);
           g->addWidget(surface(DSSurface::pill(true), QStringLiteral("tinted pill")), 2, 1);
           g->addWidget(surface(DSSurface::glassCapsule(DS::Color::accent), QStringLiteral("tinted glass")), 2, 2);
           // The circle has no content to give it a size, so 44 px is added to whatever its own
           // hint asks for.
           auto* circle = new DSSurfaceFrame(DSSurface::glassCircle(std::nullopt));
           circle->setFixedSize(circle->sizeHint() + QSize(44, 44));
           g->addWidget(circle, 3, 0);
           v->addLayout(g);
         });
       }},
      {"review-surfaces",
       [] {
         // ReviewPalette takes its lightness as an argument, not from Appearance, so this host is
         // put together by hand with a light pane on the left and a dark one on the right. Both
         // files saved under this name therefore show both panes.
         auto host = std::make_unique<QWidget>();
         auto* h = new QHBoxLayout(host.get());
         h->setContentsMargins(0, 0, 0, 0);
         h->setSpacing(0);
         for (bool light : {true, false}) {
           const ReviewPalette palette(light);
           auto* pane = new QWidget;
           // A plain child QWidget does not paint its own background by default; without this the
           // palette's Window colour set below would not show.
           pane->setAutoFillBackground(true);
           QPalette pal = pane->palette();
           pal.setColor(QPalette::Window, palette.canvas());
           // The labels inside the pane inherit this text colour through palette propagation.
           pal.setColor(QPalette::WindowText, palette.text());
           pane->setPalette(pal);
           auto* v = new QVBoxLayout(pane);
           v->setContentsMargins(24, 24, 24, 24);
           v->setSpacing(16);
           v->addWidget(surface(DSSurface::reviewGlassCapsule(palette), light ? QStringLiteral("浅色 capsule") : QStringLiteral("深色 capsule")));
           v->addWidget(surface(DSSurface::reviewGlassCard(palette), QStringLiteral("summary card")));
           auto* c = new DSSurfaceFrame(DSSurface::reviewGlassCircle(palette));
           c->setFixedSize(c->sizeHint() + QSize(40, 40));
           v->addWidget(c);
           h->addWidget(pane);
         }
         host->adjustSize();
         host->show();
         // Lets the pending show and layout events run, so that the panes have their final
         // geometry before the caller grabs the host.
         QApplication::processEvents();
         return host;
       }},
      {"pills",
       [] {
         return canvas([](QVBoxLayout* v) {
           row(v, 8, {DSPillButton::primary(QStringLiteral("开始扫描")), DSPillButton::primary(QStringLiteral("Export"))});
           auto* withSymbol = DSPillButton::secondary(QStringLiteral("刷新"));
           withSymbol->setSymbol(QStringLiteral("arrow.clockwise"));
           row(v, 8, {DSPillButton::secondary(QStringLiteral("次要")), DSPillButton::secondary(QStringLiteral("已选中"), nullptr, 30, true), withSymbol});
           row(v, 8, {DSPillButton::scroll(QStringLiteral("全部")), DSPillButton::scroll(QStringLiteral("2024 年"), nullptr, 28, true),
                      DSPillButton::secondary(QStringLiteral("h24"), nullptr, 24)});
         });
       }},
      {"page-header",
       [] {
         return canvas(
             [](QVBoxLayout* v) {
               auto* h = new NativePageHeader(QStringLiteral("square.stack.3d.up"), QStringLiteral("连拍"),
                                              QStringLiteral("按时间间隔自动分组的连拍照片，挑出每组最好的一张"), QStringLiteral("Beta"));
               // The two buttons travel as one trailing widget; its zero margins keep the group
               // from adding an inset of its own.
               auto* glassGroup = new QWidget;
               auto* gl = new QHBoxLayout(glassGroup);
               gl->setContentsMargins(0, 0, 0, 0);
               gl->setSpacing(8);
               gl->addWidget(DSPillButton::secondary(QStringLiteral("选择文件夹")));
               gl->addWidget(DSPillButton::primary(QStringLiteral("开始分析")));
               h->addTrailing(glassGroup);
               v->addWidget(h);
               v->addWidget(new NativePageHeader(QStringLiteral("doc.on.doc"), QStringLiteral("Duplicates 重复项"), QString(), QString()));
             },
             760);
       }},
      {"section-headers",
       [] {
         return canvas([](QVBoxLayout* v) {
           // The eyebrow is optional: std::nullopt leaves it out here, while the next header
           // passes a text.
           v->addWidget(new NativeSectionHeader(std::nullopt, QStringLiteral("最近的会话"), QStringLiteral("共 12 个")));
           auto* withEyebrow = new NativeSectionHeader(QStringLiteral("STEP 1 · 来源"), QStringLiteral("选择照片来源"),
                                                       QStringLiteral("副标题另起一行"));
           withEyebrow->addTrailing(DSPillButton::scroll(QStringLiteral("更多")));
           v->addWidget(withEyebrow);
           v->addWidget(new NativeSectionHeader(QString(), QStringLiteral("空眉题"), QStringLiteral("subtitle below")));
         });
       }},
      {"segmented",
       [] {
         return canvas([](QVBoxLayout* v) {
           auto* plain = new DSSegmentedControl(QStringList{QStringLiteral("网格"), QStringLiteral("列表"), QStringLiteral("时间线")});
           // A segment is selected by its text, so the string has to match one of the options
           // exactly.
           plain->setSelection(QStringLiteral("列表"));
           auto* accent = new DSSegmentedControl(QStringList{QStringLiteral("Keep"), QStringLiteral("Reject"), QStringLiteral("All")});
           accent->setAccentSelection(true);
           accent->setSelection(QStringLiteral("Keep"));
           auto* small = new DSSegmentedControl(QStringList{QStringLiteral("1:1"), QStringLiteral("适合"), QStringLiteral("填充")});
           small->setControlHeight(24);
           small->setSelection(QStringLiteral("适合"));
           auto* disabled = new DSSegmentedControl(QStringList{QStringLiteral("开"), QStringLiteral("关")});
           disabled->setSelection(QStringLiteral("开"));
           disabled->setEnabled(false);
           row(v, 12, {plain, accent});
           row(v, 12, {small, disabled});
           auto* equal = new DSSegmentedControl(QStringList{QStringLiteral("通用"), QStringLiteral("外观"), QStringLiteral("高级设置")});
           equal->setEqualWidth(true);
           equal->setSelection(QStringLiteral("外观"));
           v->addWidget(equal);
           equal->setFocus();
         });
       }},
      {"cold-cache-banner",
       [] {
         return canvas(
             [](QVBoxLayout* v) {
               auto* validating = new ColdCacheStatusBanner;
               // The first number is 120 in all three banners. The second and third banners share
               // 120 and 125 and swap the two flags, so any difference between those two pictures
               // comes from the flags alone.
               validating->setInputs({120, 0, true, false});
               auto* stale = new ColdCacheStatusBanner;
               stale->setInputs({120, 125, false, true});
               auto* staleChecking = new ColdCacheStatusBanner;
               staleChecking->setInputs({120, 125, true, false});
               v->addWidget(validating);
               v->addWidget(stale);
               v->addWidget(staleChecking);
             },
             720);
       }},
  };
}

class DesignGallery : public ::testing::Test {
 protected:
  // Appearance is one object for the whole process, so a mode left at "dark" would carry over into
  // the next test. TearDown also runs after a failed ASSERT.
  void TearDown() override { Appearance::shared().setMode(QStringLiteral("system")); }
};

}  // namespace

TEST_F(DesignGallery, RendersEveryComponentInBothAppearances) {
  const QString dir = galleryDir();
  for (const char* mode : {"light", "dark"}) {
    // Has to come before components() is walked, since the builders create their widgets under the
    // current mode.
    Appearance::shared().setMode(QString::fromLatin1(mode));
    for (const auto& [name, build] : components()) {
      auto widget = build();
      const QImage image = widget->grab().toImage();
      // For example "surfaces" in dark mode gives surfaces-dark.png.
      const QString file = QStringLiteral("%1/%2-%3.png").arg(dir, name, QString::fromLatin1(mode));
      // An ASSERT, so the first picture that cannot be written ends the whole test instead of
      // repeating the failure for each file.
      ASSERT_TRUE(image.save(file)) << file.toStdString();
      // The comparison includes alpha: qRgb() yields a fully opaque value, so the grabbed corner
      // must be opaque too.
      if (name == QLatin1String("surfaces")) {
        // The window's corner is bare canvas.
        EXPECT_EQ(image.pixel(2, 2), qstrcmp(mode, "dark") == 0 ? qRgb(21, 21, 23) : qRgb(247, 246, 244)) << mode;
      }
    }
  }
}

TEST_F(DesignGallery, PillsAreExactlyTheirHeightForLayoutsWhileTheirShadowReachesBeyond) {
  auto* first = DSPillButton::primary(QStringLiteral("开始"));
  auto* second = DSPillButton::primary(QStringLiteral("导出"));
  auto* scroll = DSPillButton::scroll(QStringLiteral("全部"));
  QHBoxLayout* pills = nullptr;
  auto host = canvas([&](QVBoxLayout* v) { pills = row(v, 8, {first, second, scroll}); });

  EXPECT_EQ(first->pillRect().height(), 30);
  EXPECT_GT(first->height(), 30);  // room for the accent shadow
  // pillRect() is in the button's own coordinates; adding pos() brings the pills into their shared
  // parent's coordinates, where they can be compared.
  const QRectF firstPill = first->pillRect().translated(first->pos());
  const QRectF secondPill = second->pillRect().translated(second->pos());
  const QRectF scrollPill = scroll->pillRect().translated(scroll->pos());
  // QRectF::right() is left plus width, without QRect's off-by-one: a pill at 24 that is 60 wide
  // ends at 84, and the next must start at 92.
  EXPECT_DOUBLE_EQ(secondPill.left() - firstPill.right(), 8);  // layout spacing between the visible pills
  EXPECT_DOUBLE_EQ(scrollPill.left() - secondPill.right(), 8);
  EXPECT_DOUBLE_EQ(firstPill.left(), pills->geometry().left());  // flush with the row's edge
  // This is the height of the whole widget, not of pillRect(), so the scroll pill reserves no room
  // beyond its 28 px.
  EXPECT_EQ(scroll->height(), 28);
  // The row is as tall as its tallest visible pill, 30, although the primary buttons are taller
  // widgets.
  EXPECT_EQ(pills->geometry().height(), 30);

  // The label: 13 px padding either side of an 11.5 px semibold title.
  EXPECT_NEAR(DS::Font::em(first->labelFont()), 11.5, 0.01);
  EXPECT_GE(first->labelFont().weight(), QFont::DemiBold);
  EXPECT_EQ(first->focusPolicy(), Qt::NoFocus);
}

TEST_F(DesignGallery, PrimaryPillPixelsAreTheAccentGradient) {
  Appearance::shared().setMode(QStringLiteral("dark"));
  // The blank title keeps glyphs away from the centre column, where the colours are sampled.
  auto* pill = DSPillButton::primary(QStringLiteral(" "));
  auto host = canvas([&](QVBoxLayout* v) { row(v, 8, {pill}); });
  const QImage image = pill->grab().toImage();
  const QRectF r = pill->pillRect();
  // Two pixels in from the edge avoids its antialiasing. Using widget coordinates as pixel
  // coordinates relies on a device pixel ratio of 1.
  const QColor top = image.pixelColor(int(r.center().x()), int(r.top()) + 2);
  const QColor bottom = image.pixelColor(int(r.center().x()), int(r.bottom()) - 2);
  // accent (241, 139, 62) at the top fading towards accentDeep (218, 107, 40) at the bottom.
  EXPECT_NEAR(top.red(), 240, 6);
  // Two rows into a 30 px fade is about 0.07 of the way, so green is near 139 − 0.07 · 32 ≈ 137.
  EXPECT_NEAR(top.green(), 137, 8);
  // Near the other end, about 0.93 of the way, red is 241 − 0.93 · 23 ≈ 220, within the tolerance.
  EXPECT_NEAR(bottom.red(), 219, 6);
  EXPECT_LT(bottom.green(), top.green());
}

TEST_F(DesignGallery, CardShadowsComeFromTheCacheNotPerWidgetEffects) {
  auto host = canvas([](QVBoxLayout* v) {
    for (int i = 0; i < 6; ++i) v->addWidget(surface(DSSurface::card(), QStringLiteral("卡片")));
  });
  // A drop shadow made with QGraphicsEffect would show up here as a non-null effect on the frame.
  for (auto* frame : host->findChildren<DSSurfaceFrame*>()) EXPECT_EQ(frame->graphicsEffect(), nullptr);
  // Six equal cards: the cards' layout cells are 16 apart although each paints a shadow.
  const auto frames = host->findChildren<DSSurfaceFrame*>();
  // Must stop the test on a mismatch, because the next lines index the list.
  ASSERT_EQ(frames.size(), 6);
  // surfaceRect() is the visible card without its shadow room, so the gap measured below is the
  // one between the cards as seen.
  const QRectF a = frames[0]->surfaceRect().translated(frames[0]->pos());
  const QRectF b = frames[1]->surfaceRect().translated(frames[1]->pos());
  EXPECT_DOUBLE_EQ(b.top() - a.bottom(), 16);
}
