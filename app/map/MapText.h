#pragma once

#include <QString>
#include <QStringList>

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

// Scene-category texts that are no part of a place's name.
const QStringList& noiseSceneWords();
// A place name fit for a badge or a poster: trimmed, scene words and separators taken off,
// 15 characters or more cut to 13 and "…". May come out empty.
QString cleanPlaceName(const QString& name);

}  // namespace MapText
