#pragma once

#include <QString>

// Small wording helpers of the map's curation texts.
namespace MapText {

// The first n user-perceived characters (a flag or an accented letter counts once).
QString prefix(const QString& text, qsizetype n);
// The number of user-perceived characters.
qsizetype length(const QString& text);
// The text without the given characters at either end.
QString trimmed(const QString& text, const QString& characters);
// The text before the first " · ", or all of it.
QString beforeDot(const QString& text);

}  // namespace MapText
