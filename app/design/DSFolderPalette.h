#pragma once

#include "design/DynamicColor.h"

#include <QColor>
#include <QList>
#include <QString>

// The five colour schemes of photo folders. forSeed() picks one from a folder's path or name,
// so the same folder always gets the same colour.
class DSFolderPalette {
 public:
  enum Value { AmberGlass, FrostSilver, OceanSlate, SageMist, WarmSand };

  constexpr DSFolderPalette(Value value = AmberGlass) : value_(value) {}
  constexpr operator Value() const { return value_; }

  static QList<DSFolderPalette> allCases();
  static DSFolderPalette forSeed(const QString& seed, bool preferAmber = false);
  // djb2 over the seed's Unicode scalars, wrapping modulo 2^64.
  static quint64 seedHash(const QString& seed);
  // The palette for a hash read as a signed 64-bit number: its magnitude modulo 5 picks it.
  static DSFolderPalette forHash(quint64 hash);

  // The back's gradient, top to bottom.
  QList<QColor> backColors(bool dark) const;
  // The front flap's gradient, top-leading to bottom-trailing.
  QList<QColor> flapColors(bool dark) const;
  DynamicColor accentColor() const;
  // Badges in black instead of white on the pale light-mode palettes.
  bool usesDarkLabel(bool dark) const { return !dark && (value_ == FrostSilver || value_ == WarmSand); }

 private:
  Value value_;
};
