#include "DesignCanvas.h"

#include "core/Handoff.h"
#include "core/NativeTab.h"
#include "design/SymbolRegistry.h"
#include "gallery/GalleryFilterMode.h"
#include "shell/NativeSidebarRows.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <vector>

namespace {

int messages = 0;
QtMessageHandler previous = nullptr;
void countSymbolWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (qstrcmp(context.category, "orvane.design.symbols") == 0) ++messages;
  if (previous) previous(type, context, text);
}

// Pixels the symbol inks, and whether all of them carry the tint (a straight-alpha image).
std::pair<int, bool> ink(const QImage& image, QColor tint) {
  int inked = 0;
  bool tinted = true;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() < 128) continue;
      ++inked;
      if (std::abs(c.red() - tint.red()) > 3 || std::abs(c.blue() - tint.blue()) > 3) tinted = false;
    }
  return {inked, tinted};
}

}  // namespace

TEST(SymbolRegistry, NamesResolveToTintedIconsAndUnknownNamesToAPlaceholderLoggedOnce) {
  const QColor tint(200, 60, 40);
  for (const char* name : {"trash", "xmark", "exclamationmark.triangle.fill", "sparkles", "folder"}) {
    const QString symbol = QString::fromLatin1(name);
    ASSERT_TRUE(SymbolRegistry::contains(symbol)) << name;
    const QImage image = SymbolRegistry::pixmap(symbol, 16, tint).toImage().convertToFormat(QImage::Format_ARGB32);
    const auto [inked, tinted] = ink(image, tint);
    EXPECT_GT(inked, 8) << name;
    EXPECT_TRUE(tinted) << name;
  }

  previous = qInstallMessageHandler(countSymbolWarnings);
  const QString unknown = QStringLiteral("no.such.symbol.ever");
  EXPECT_FALSE(SymbolRegistry::contains(unknown));
  EXPECT_TRUE(SymbolRegistry::resourcePath(unknown).isEmpty());
  const QImage first = SymbolRegistry::pixmap(unknown, 16, tint).toImage();
  SymbolRegistry::pixmap(unknown, 24, tint);
  qInstallMessageHandler(previous);
  EXPECT_EQ(messages, 1);
  EXPECT_GT(ink(first.convertToFormat(QImage::Format_ARGB32), tint).first, 0);  // something is drawn
}

// Every symbol name the tabs, the sidebar rows, the filter modes and the handoff menu ask for.
TEST(SymbolRegistry, EveryNameTheAppAsksForDrawsARealIcon) {
  QStringList names;
  for (NativeTab tab : NativeTabs::allCases()) names << NativeTabs::icon(tab);
  for (GalleryFilterMode mode : GalleryFilterModes::allCases()) names << GalleryFilterModes::icon(mode);
  for (HandoffTarget target : HandoffTargets::allCases()) names << HandoffTargets::systemImage(target);
  // One source name per icon rule, and one that matches none.
  for (const char* source : {"ALL", "佳能相机", "iPhone 照片库", "微信", "截图", "外接硬盘", "下载", "别处"})
    names << NativeSidebarRows::sourceIcon(QString::fromUtf8(source));
  for (const char* category : {"ALL", "未分类", "风光与自然", "人像与纪实", "城市与建筑", "植物与花园", "静物与美食",
                               "动物与宠物", "夜景与微光", "运动与交通", "文档与截屏", "没有这个场景"})
    names << NativeSidebarRows::categoryIcon(QString::fromUtf8(category));

  // Symbols of single screens: the review deck's hearts, the bursts page's header.
  names << "heart" << "heart.fill" << "square.stack.3d.forward.dottedline";

  const QColor tint(20, 20, 20);
  for (const QString& name : names) {
    EXPECT_TRUE(SymbolRegistry::contains(name)) << name.toStdString();
    const QImage image = SymbolRegistry::pixmap(name, 16, tint).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_GT(ink(image, tint).first, 12) << name.toStdString();
  }
}

// Each workspace has a picture of its own in the sidebar.
TEST(SymbolRegistry, NoTwoWorkspacesShareAnIcon) {
  QHash<QString, QString> tabOf;
  for (NativeTab tab : NativeTabs::allCases()) {
    const QString file = SymbolRegistry::resourcePath(NativeTabs::icon(tab));
    EXPECT_FALSE(tabOf.contains(file)) << NativeTabs::rawValue(tab).toStdString() << " looks like "
                                       << tabOf.value(file).toStdString();
    tabOf.insert(file, NativeTabs::rawValue(tab));
  }
}

// Draws every bundled icon at the sidebar's sizes to <build>/design-gallery/symbols.png for a look.
TEST(SymbolRegistry, EveryBundledIconIsValidSvgAndRendersToASheet) {
  SymbolRegistry::contains(QString());  // loads the icon resources
  const QStringList files = QDir(QStringLiteral(":/design/icons")).entryList({QStringLiteral("*.svg")}, QDir::Files);
  ASSERT_FALSE(files.isEmpty());
  const int cellW = 250, cellH = 28, columns = 3;
  QImage sheet(columns * cellW, int((files.size() + columns - 1) / columns) * cellH, QImage::Format_ARGB32);
  sheet.fill(QColor(247, 246, 244));
  QPainter p(&sheet);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < files.size(); ++i) {
    QSvgRenderer svg(QStringLiteral(":/design/icons/") + files[i]);
    EXPECT_TRUE(svg.isValid()) << files[i].toStdString();
    const QPoint at((i % columns) * cellW, (i / columns) * cellH);
    svg.render(&p, QRectF(at + QPointF(4, 6), QSizeF(16, 16)));
    svg.render(&p, QRectF(at + QPointF(26, 4), QSizeF(20, 20)));
    p.drawText(QRect(at + QPoint(52, 0), QSize(cellW - 52, cellH)), Qt::AlignVCenter, files[i]);
  }
  p.end();
  const QString file = galleryDir() + QStringLiteral("/symbols.png");
  EXPECT_TRUE(sheet.save(file)) << file.toStdString();
}

// Filled symbols knock their mark out of the fill; outline ones leave their inside clear.
TEST(SymbolRegistry, StandInsReadAsTheirShapes) {
  struct Case {
    const char* name;
    std::vector<QPointF> inked, clear;  // on the 16-point grid
  };
  const std::vector<Case> cases = {
      {"checkmark.circle.fill", {{8, 2.5}, {3, 6}, {12, 11}}, {{7, 10.4}, {0.5, 0.5}}},
      {"info.circle", {{8, 1.6}, {8, 5}, {8, 9.5}}, {{4.3, 8}, {11.7, 8}}},
      {"book.closed.fill", {{9, 4}, {9, 10}, {12.5, 12.6}}, {{5.5, 6}, {9, 12.6}, {1, 8}}},
      // An outline heart is clear inside, the filled one is not.
      {"heart", {{8, 13.4}, {1.6, 6}, {14.4, 6}}, {{8, 8}, {5, 6}, {11, 6}}},
      {"heart.fill", {{8, 8}, {5, 6}, {11, 6}}, {{0.5, 0.5}, {8, 15.5}}},
      // A photo that cannot load: the picture's frame and a solid badge with its "!" cut out.
      {"photo.badge.exclamationmark", {{1, 6}, {12.25, 9.1}, {14.5, 12}}, {{5, 4.5}, {12.25, 11}, {15.5, 4}}},
  };
  const qreal scale = 4;
  for (const Case& c : cases) {
    const QImage image =
        SymbolRegistry::pixmap(QString::fromLatin1(c.name), 16 * scale, Qt::black).toImage().convertToFormat(
            QImage::Format_ARGB32);
    for (QPointF at : c.inked)
      EXPECT_GT(image.pixelColor((at * scale).toPoint()).alpha(), 200) << c.name << " at " << at.x() << "," << at.y();
    for (QPointF at : c.clear)
      EXPECT_LT(image.pixelColor((at * scale).toPoint()).alpha(), 60) << c.name << " at " << at.x() << "," << at.y();
  }
}
