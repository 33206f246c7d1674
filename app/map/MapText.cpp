/*
 * String helpers that measure and cut by grapheme, so a cut does not split an emoji or an accented
 * letter. cleanPlaceName combines them: scene words out, separators trimmed, then measured and
 * shortened.
 */
#include "MapText.h"

#include "vision/GraphemeText.h"

#include <QTextBoundaryFinder>

namespace MapText {

QString prefix(const QString& text, qsizetype n) {
  if (n <= 0) return {};
  // size() counts UTF-16 units, never fewer than the graphemes, so a text this short needs no
  // boundary search.
  if (text.size() <= n) return text;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype count = 0;
  while (finder.toNextBoundary() != -1) {
    if (++count == n) return text.left(finder.position());
  }
  return text;
}

qsizetype length(const QString& text) { return GraphemeText::length(text); }

QString trimmed(const QString& text, const QString& characters) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && characters.contains(text.at(start))) ++start;
  while (end > start && characters.contains(text.at(end - 1))) --end;
  return text.mid(start, end - start);
}

QString beforeDot(const QString& text) {
  const qsizetype at = text.indexOf(QStringLiteral(" · "));
  return at < 0 ? text : text.left(at);
}

const QStringList& noiseSceneWords() {
  static const QStringList words{QStringLiteral("风光与自然"), QStringLiteral("人像与纪实"), QStringLiteral("城市与建筑"),
                                 QStringLiteral("静物与日常"), QStringLiteral("旅途纪实"),   QStringLiteral("夜景与微光"),
                                 QStringLiteral("美食与探店"), QStringLiteral("动物与萌宠")};
  return words;
}

QString cleanPlaceName(const QString& name) {
  QString text = name.trimmed();
  for (const QString& word : noiseSceneWords()) text.remove(word);
  // Has to follow the word removal, which can bare a separator: "夜景与微光 · 西湖" leaves " · 西湖", then
  // "西湖".
  text = trimmed(text, QStringLiteral(" ·、,/|-"));
  if (length(text) >= 15) text = prefix(text, 13) + QStringLiteral("…");
  return text;
}

}  // namespace MapText
