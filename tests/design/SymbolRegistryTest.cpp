#include "design/SymbolRegistry.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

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
