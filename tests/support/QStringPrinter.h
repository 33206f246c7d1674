#pragma once

#include <QString>

#include <ostream>

// gtest prints a QString as its text in quotes rather than as bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
