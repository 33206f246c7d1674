// Writes a burst of portrait frames for a look at pro culling's portrait aid:
//   burst-portrait-frames <folder> [count] [closed index,…]
// The frames come from Debian's opencv-doc portrait; by default 8 frames, the 3rd and 6th
// with their eyes painted shut.

#include "BurstProFixtures.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: burst-portrait-frames <folder> [count] [closed index,…]\n");
    return 2;
  }
  const int count = args.size() > 2 ? args[2].toInt() : 8;
  QSet<int> closed{2, 5};
  if (args.size() > 3) {
    closed.clear();
    for (const QString& i : args[3].split(QLatin1Char(','), Qt::SkipEmptyParts)) closed.insert(i.toInt());
  }
  const QStringList paths = burstfixtures::writePortraitBurst(args[1], count, closed);
  if (paths.isEmpty()) {
    std::fprintf(stderr, "burst-portrait-frames: no portrait at %s, or no face found in it\n",
                 qPrintable(burstfixtures::portraitSource()));
    return 1;
  }
  for (const QString& p : paths) std::printf("%s\n", qPrintable(p));
  return 0;
}
