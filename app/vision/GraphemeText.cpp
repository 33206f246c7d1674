#include "GraphemeText.h"

#include <QTextBoundaryFinder>

namespace GraphemeText {

qsizetype length(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

}  // namespace GraphemeText
