#pragma once

#include <QString>

// A test's Chinese text, written as UTF-8 literals.
inline QString t(const char* utf8) { return QString::fromUtf8(utf8); }
