/*
 * Picks which of a frame's two files to show and builds the label from that same choice.
 */
#include "BurstPairedFiles.h"

#include <QFileInfo>

QString BurstPairedFiles::resolvedPath(bool preferRAW) const {
  if (!pairedPath) return primaryPath;
  if (preferRAW) return primaryIsRAW ? primaryPath : *pairedPath;
  return primaryIsRAW ? *pairedPath : primaryPath;
}

QString BurstPairedFiles::activeFormatLabel(bool preferRAW) const {
  const QString ext = QFileInfo(resolvedPath(preferRAW)).suffix().toUpper();
  // With a pair, preferRAW alone decides the prefix, because resolvedPath then returns the file of
  // that kind.
  if (pairedPath) {
    return (preferRAW ? QStringLiteral("RAW (") : QStringLiteral("JPEG/渲染 (")) + ext + QLatin1Char(')');
  }
  if (primaryIsRAW) return QStringLiteral("仅 RAW (") + ext + QLatin1Char(')');
  return QStringLiteral("仅 ") + (ext.isEmpty() ? QStringLiteral("渲染图") : ext);
}
