/*
 * Sorts files into RAW and rendered by extension and looks for a frame's partner among sibling
 * names supplied by the caller. Names are compared first, so the checker is asked only about files
 * that already match in stem and kind.
 */
#include "BurstPairedFileResolver.h"

#include "bursts/BurstFileChecking.h"

#include <QFileInfo>

namespace {

// The extension after the last dot of the name, and the name before it.
std::pair<QString, QString> stemAndExtension(const QString& name) {
  const QFileInfo info(name);
  // Only the last dot splits: "a.b.CR2" gives "a.b" and "CR2".
  return {info.completeBaseName(), info.suffix()};
}

}  // namespace

const QSet<QString>& BurstPairedFileResolver::rawExtensions() {
  static const QSet<QString> set = {"raw", "rw2", "nef", "nrw", "arw", "cr2", "cr3", "dng", "orf", "raf", "pef", "srw",
                                    "3fr", "iiq", "x3f", "mrw", "erf", "srf", "dcr", "k25", "kdc", "mef", "fff", "mos"};
  return set;
}

const QSet<QString>& BurstPairedFileResolver::renderedExtensions() {
  static const QSet<QString> set = {"jpg", "jpeg", "heic", "heif", "tif", "tiff", "png"};
  return set;
}

bool BurstPairedFileResolver::isRAWPath(const QString& path) {
  return rawExtensions().contains(QFileInfo(path).suffix().toLower());
}

BurstPairedFiles BurstPairedFileResolver::resolve(const QString& path, const QStringList& siblings,
                                                  BurstFileChecking& checker) {
  const QFileInfo info(path);
  const QString fileName = info.fileName();
  const auto [stemText, extText] = stemAndExtension(fileName);
  const QString stem = stemText.toLower();
  const bool primaryIsRAW = rawExtensions().contains(extText.toLower());
  // pairedIsRAW is filled in as the opposite kind even when no partner is found, so pairedPath has
  // to be tested first.
  BurstPairedFiles result{path, primaryIsRAW, std::nullopt, !primaryIsRAW};
  // A name such as ".jpg" has an empty stem and gets no partner.
  if (stem.isEmpty()) return result;
  const QSet<QString>& wanted = primaryIsRAW ? renderedExtensions() : rawExtensions();
  QString dir = info.path();
  // The path of a file in the root already ends with a slash.
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  for (const QString& name : siblings) {
    const QString candidate = dir + name;
    if (candidate == path) continue;
    const auto [candidateStem, candidateExt] = stemAndExtension(name);
    if (!wanted.contains(candidateExt.toLower()) || candidateStem.toLower() != stem) continue;
    // A partner that is missing or unreadable doesn't end the search; a later name can still
    // match.
    if (!checker.fileExists(candidate)) continue;
    if (checker.isReadableFile(candidate)) {
      result.pairedPath = candidate;
      break;
    }
  }
  return result;
}
