// The design gallery: renders every design component in both appearances to PNG files for a
// visual check, to the folder given (default <build>/design-gallery).
//   bin/design-gallery [folder]

#include "DesignCanvas.h"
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
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

using Builder = std::function<std::unique_ptr<QWidget>()>;

// Pairs each picture name with a builder that makes its widgets from scratch on each call. Nothing
// is built while the list is made, so main can set the appearance first and build afterwards. The
// name becomes part of the file name, so it must be unique (a repeated name would overwrite the
// earlier picture) and hold only characters a file name allows.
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
           auto* circle = new DSSurfaceFrame(DSSurface::glassCircle(std::nullopt));
           // This frame is given no content, so its size is fixed by hand: its own hint plus 44 in
           // each direction.
           circle->setFixedSize(circle->sizeHint() + QSize(44, 44));
           g->addWidget(circle, 3, 0);
           v->addLayout(g);
         });
       }},
      {"review-surfaces",
       [] {
         // Built by hand because it needs two differently coloured panes side by side. The
         // palettes follow the loop's flag and not the mode main has set, so a light and a dark
         // pane stand in both output files.
         auto host = std::make_unique<QWidget>();
         auto* h = new QHBoxLayout(host.get());
         h->setContentsMargins(0, 0, 0, 0);
         h->setSpacing(0);
         for (bool light : {true, false}) {
           const ReviewPalette palette(light);
           auto* pane = new QWidget;
           // A plain child widget does not paint its own window colour. Without this the pane
           // would show the host's background and not the review canvas colour set below.
           pane->setAutoFillBackground(true);
           QPalette pal = pane->palette();
           pal.setColor(QPalette::Window, palette.canvas());
           // Child widgets inherit the palette, so text drawn in WindowText stays readable on the
           // dark pane too.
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
           // The layout was created on the host, so adding a pane makes the host its parent. The
           // returned pointer therefore owns the whole tree.
           h->addWidget(pane);
         }
         // Takes the size the layout asks for, then shows the host and handles the pending events,
         // so that layout and polish are done before main grabs the picture.
         host->adjustSize();
         host->show();
         QApplication::processEvents();
         return host;
       }},
      {"pills",
       [] {
         return canvas([](QVBoxLayout* v) {
           row(v, 8, {DSPillButton::primary(QStringLiteral("开始扫描")), DSPillButton::primary(QStringLiteral("Export"))});
           auto* withSymbol = DSPillButton::secondary(QStringLiteral("刷新"));
           withSymbol->setSymbol(QStringLiteral("arrow.clockwise"));
           // A C++ call cannot skip defaulted arguments, so the null parent and the number are
           // spelled out here to reach the flag after them.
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
               // Both buttons go into one widget so that the header gets them as a single trailing
               // item. The zero margins keep the style's default layout margins from pushing the
               // group inwards.
               auto* glassGroup = new QWidget;
               auto* gl = new QHBoxLayout(glassGroup);
               gl->setContentsMargins(0, 0, 0, 0);
               gl->setSpacing(8);
               gl->addWidget(DSPillButton::secondary(QStringLiteral("选择文件夹")));
               gl->addWidget(DSPillButton::primary(QStringLiteral("开始分析")));
               h->addTrailing(glassGroup);
               v->addWidget(h);
               // The same header with null strings in the last two places and nothing trailing, to
               // compare with the full one above.
               v->addWidget(new NativePageHeader(QStringLiteral("doc.on.doc"), QStringLiteral("Duplicates 重复项"), QString(), QString()));
             },
             760);
       }},
      {"section-headers",
       [] {
         return canvas([](QVBoxLayout* v) {
           v->addWidget(new NativeSectionHeader(std::nullopt, QStringLiteral("最近的会话"), QStringLiteral("共 12 个")));
           auto* withEyebrow = new NativeSectionHeader(QStringLiteral("STEP 1 · 来源"), QStringLiteral("选择照片来源"),
                                                       QStringLiteral("副标题另起一行"));
           withEyebrow->addTrailing(DSPillButton::scroll(QStringLiteral("更多")));
           v->addWidget(withEyebrow);
           // QString() is a present but empty first argument, unlike the std::nullopt of the first
           // header. The two cases are drawn in one picture to show how each is laid out.
           v->addWidget(new NativeSectionHeader(QString(), QStringLiteral("空眉题"), QStringLiteral("subtitle below")));
         });
       }},
      {"segmented",
       [] {
         return canvas([](QVBoxLayout* v) {
           auto* plain = new DSSegmentedControl(QStringList{QStringLiteral("网格"), QStringLiteral("列表"), QStringLiteral("时间线")});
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
           // Only one widget in a window can hold the focus, so a single control of this picture
           // asks for it.
           equal->setFocus();
         });
       }},
      {"cold-cache-banner",
       [] {
         return canvas(
             [](QVBoxLayout* v) {
               auto* validating = new ColdCacheStatusBanner;
               validating->setInputs({120, 0, true, false});
               auto* stale = new ColdCacheStatusBanner;
               stale->setInputs({120, 125, false, true});
               auto* staleChecking = new ColdCacheStatusBanner;
               // The same two numbers as the banner above with the two flags swapped, so the pair
               // shows what the flags alone change.
               staleChecking->setInputs({120, 125, true, false});
               v->addWidget(validating);
               v->addWidget(stale);
               v->addWidget(staleChecking);
             },
             720);
       }},
  };
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin in the QApplication constructor, so this must come first. A value
  // already set in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The tool switches appearances to draw both: it does so in preferences of its own, never in
  // the user's (~/.config/Orvane).
  QTemporaryDir preferences;
  // The path counts only for QSettings objects created later, so this must run before Appearance
  // is first used. The folder is deleted when main ends.
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, preferences.path());
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : galleryDir();
  QDir().mkpath(dir);
  int failed = 0;
  for (const char* mode : {"light", "dark"}) {
    // Must come before the builders run, so that widgets which read the appearance while being
    // constructed get the right one.
    Appearance::shared().setMode(QString::fromLatin1(mode));
    for (const auto& [name, build] : components()) {
      auto widget = build();
      // "pills" in dark mode with folder out gives out/pills-dark.png. The call with several
      // arguments replaces all markers in one pass, so a percent sign in the folder name is left
      // alone.
      const QString file = QStringLiteral("%1/%2-%3.png").arg(dir, name, QString::fromLatin1(mode));
      // The suffix selects the PNG format. A failed save is reported and counted, and the loop
      // goes on to the remaining pictures.
      if (!widget->grab().toImage().save(file)) {
        std::fprintf(stderr, "design-gallery: cannot write %s\n", qPrintable(file));
        ++failed;
      }
    }
  }
  Appearance::shared().setMode(QStringLiteral("system"));
  // The folder goes to stdout and the errors to stderr, so a script can read the path even after a
  // failed save.
  std::printf("%s\n", qPrintable(QDir::cleanPath(dir)));
  return failed == 0 ? 0 : 1;
}
