#pragma once

#include <QString>

// Counting text as a reader sees it: a flag, an accented letter or a CJK character counts once.
namespace GraphemeText {

qsizetype length(const QString& text);

}  // namespace GraphemeText
