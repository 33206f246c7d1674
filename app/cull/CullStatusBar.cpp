/*
 * Paints a single line along the bottom of a cull session, with the mode's symbol at the left, the
 * review counts against the right edge and a key hint in the room between them. The texts come
 * from static helpers fed by the mode and the shortcut settings. paintEvent reads the store and
 * the settings afresh each time, so a change signal only has to rebuild the tooltip and ask for a
 * repaint.
 */
#include "CullStatusBar.h"

#include "CullShortcutSettings.h"
#include "NativeCullStore.h"

#include "design/DS.h"
#include "design/SymbolRegistry.h"

#include <QPainter>

CullStatusBar::CullStatusBar(NativeCullStore& store, CullShortcutSettings& shortcuts, QWidget* parent)
    : QWidget(parent), store_(store), shortcuts_(shortcuts) {
  setObjectName(QStringLiteral("cull.statusBar"));
  setFixedHeight(kHeight);
  // The signals report later changes only, so the constructor also runs this once itself;
  // otherwise the tooltip would stay empty until the first change.
  const auto refresh = [this] {
    setToolTip(keyboardSummary(shortcuts_));
    update();
  };
  connect(&store, &NativeCullStore::modeChanged, this, refresh);
  connect(&store, &NativeCullStore::currentChanged, this, refresh);
  connect(&shortcuts, &CullShortcutSettings::keysChanged, this, refresh);
  refresh();
}

QString CullStatusBar::modeSymbol(CullViewMode mode) {
  return mode == CullViewMode::grid ? QStringLiteral("square.grid.2x2") : QStringLiteral("keyboard");
}

// Compare breaks out of the switch to the last return, which gives every path a result. The grid
// text names fixed gestures only, so changed shortcuts do not alter it.
QString CullStatusBar::hint(CullViewMode mode, const CullShortcutSettings& s) {
  using A = CullShortcutAction;
  const auto k = [&s](A a) { return s.displayKey(a); };
  const QString ratings = k(A::rating1) + QStringLiteral("–") + k(A::rating5);
  switch (mode) {
    case CullViewMode::grid:
      return QStringLiteral("右键组卡可移到回收站 · 点击打开 · Ctrl+Delete 删除当前组");
    case CullViewMode::loupe:
      return QStringLiteral("右键照片可移到回收站 · ") + k(A::pick) + QStringLiteral(" 保留 · ") + k(A::reject) +
             QStringLiteral(" 淘汰 · ") + k(A::none) + QStringLiteral(" 取消 · ") + ratings + QStringLiteral(" 星 · ") +
             k(A::rating0) + QStringLiteral(" 清除 · ←→ 过片 · ↑↓ 换组 · ") + k(A::compare) + QStringLiteral(" 对比");
    case CullViewMode::compare:
      break;
  }
  return QStringLiteral("右键照片可移到回收站 · ") + k(A::compare) + QStringLiteral(" 返回单张 · ") + k(A::pick) +
         QStringLiteral(" 保留 · ") + k(A::reject) + QStringLiteral(" 淘汰 · ") + ratings + QStringLiteral(" 评分 · Ctrl+Z 撤销");
}

QString CullStatusBar::keyboardSummary(const CullShortcutSettings& s) {
  using A = CullShortcutAction;
  const auto k = [&s](A a) { return s.displayKey(a); };
  return QStringLiteral("键盘：") + k(A::pick) + QStringLiteral(" 保留 · ") + k(A::reject) + QStringLiteral(" 淘汰 · ") +
         k(A::none) + QStringLiteral(" 取消标记 · ") + k(A::rating1) + QStringLiteral("–") + k(A::rating5) +
         QStringLiteral(" 评分 · ") + k(A::rating0) + QStringLiteral(" 清除评分 · ←→ 过片 · ↑↓ 换组 · ") + k(A::compare) +
         QStringLiteral(" 对比 · ") + k(A::zoom) + QStringLiteral(" 1:1 · Ctrl+Z 撤销");
}

// The order matters: paintEvent gives text i the colour colors[i], which has four entries. RAW
// comes last, so leaving it out when there is no RAW file shifts no other colour.
QStringList CullStatusBar::countTexts() const {
  if (!store_.current()) return {};
  const CullSummary& s = store_.current()->summary;
  QStringList texts{QStringLiteral("已审 %1/%2").arg(s.reviewed).arg(s.photoCount),
                    QStringLiteral("· 保留 %1").arg(s.picked), QStringLiteral("· 淘汰 %1").arg(s.rejected)};
  if (s.rawCount >= 1) texts << QStringLiteral("· RAW %1").arg(s.rawCount);
  return texts;
}

void CullStatusBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  p.fillRect(r, palette().color(QPalette::Window));
  QColor divider = DS::Color::hairline.current();
  p.fillRect(QRectF(0, 0, r.width(), 1), divider);

  const qreal cy = r.center().y();
  qreal x = 14;
  SymbolRegistry::paint(p, QRectF(x, cy - 5.5, 11, 11), modeSymbol(store_.mode()), DS::System::orange.current());
  x += 11 + 10;

  const QFont mono = DS::Font::system(9.5, QFont::Normal, DS::Font::Design::Monospaced);
  const QStringList counts = countTexts();
  const QColor colors[] = {DS::System::label.current(), DS::Color::success.current(), DS::Color::danger.current(),
                           DS::System::orange.current()};
  const QFontMetricsF mfm(mono);
  // Each text adds its width plus a 6 pixel gap, also after the last one; the + 6 at cx takes that
  // final gap back. With texts 60, 40 and 40 wide in a 600 pixel bar, countsWidth is 158 and right
  // is 586, so drawing starts at 434 and ends exactly at 586.
  qreal countsWidth = 0;
  for (const QString& t : counts) countsWidth += mfm.horizontalAdvance(t) + 6;
  qreal right = r.width() - 14;
  p.setFont(mono);
  qreal cx = right - countsWidth + 6;
  for (int i = 0; i < counts.size(); ++i) {
    p.setPen(colors[i]);
    const qreal w = mfm.horizontalAdvance(counts[i]);
    p.drawText(QRectF(cx, 0, w + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, counts[i]);
    cx += w + 6;
  }

  const QFont font = DS::Font::system(9.5);
  p.setFont(font);
  p.setPen(DS::System::secondaryLabel.current());
  // The hint gives way to the counts. In the same 600 pixel bar it runs from x = 35 to 420 and is
  // elided beyond that; in a very narrow bar the width is held at 0 instead of turning negative.
  const qreal hintRight = right - countsWidth - 8;
  const QString text =
      QFontMetricsF(font).elidedText(hint(store_.mode(), shortcuts_), Qt::ElideRight, std::max<qreal>(0, hintRight - x));
  p.drawText(QRectF(x, 0, std::max<qreal>(0, hintRight - x), r.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}
