#pragma once

#include "bursts/BurstPairedFiles.h"

#include <QSet>
#include <QString>
#include <QStringList>

class BurstFileChecking;

// Finds a frame's partner of the other kind among the names of its folder.
class BurstPairedFileResolver {
 public:
  // Lower-case extensions without the dot.
  static const QSet<QString>& rawExtensions();
  static const QSet<QString>& renderedExtensions();
  static bool isRAWPath(const QString& path);

  // The first name of `preloadedSiblings`, in their order, with the frame's stem (compared
  // without case), an extension of the other kind, and a file the checker finds readable.
  // A frame whose extension is of neither kind counts as rendered.
  static BurstPairedFiles resolve(const QString& path, const QStringList& preloadedSiblings, BurstFileChecking& checker);
};
