/*
 * Turns a seed text into one of five palettes and gives each palette its colours. The seed is
 * hashed, the remainder of the hash picks the palette, and the colour methods switch on the stored
 * value. Nothing random enters the hash, so a seed gets the same palette in every run.
 */
#include "DSFolderPalette.h"

#include "design/DS.h"

namespace {
QColor rgb(float r, float g, float b, float a = 1) { return QColor::fromRgbF(r, g, b, a); }
}  // namespace

QList<DSFolderPalette> DSFolderPalette::allCases() { return {AmberGlass, FrostSilver, OceanSlate, SageMist, WarmSand}; }

// Each step multiplies by 33 and adds one code point, wrapping at 64 bits as unsigned arithmetic
// does: "a" gives 5381 * 33 + 97 = 177670. Going through UCS-4 makes a character beyond the 16-bit
// range count once, not as two surrogates.
quint64 DSFolderPalette::seedHash(const QString& seed) {
  quint64 h = 5381;
  for (const char32_t scalar : seed.toUcs4()) h = h * 33 + scalar;
  return h;
}

// Negating in unsigned arithmetic avoids the overflow that the smallest signed value would cause.
// A hash of 2^64 - 7 reads as -7, has magnitude 7 and remainder 2, and so gives AmberGlass.
DSFolderPalette DSFolderPalette::forHash(quint64 hash) {
  // The magnitude of the signed value; -2^63 keeps its own magnitude 2^63 (remainder 3).
  const quint64 magnitude = qint64(hash) < 0 ? 0 - hash : hash;
  // This order decides which palette a seed gets and differs from that of allCases(); moving an
  // entry recolours seeds already in use. The 177670 of "a" leaves 0, FrostSilver.
  static constexpr Value order[5] = {FrostSilver, OceanSlate, AmberGlass, SageMist, WarmSand};
  return order[magnitude % 5];
}

// The amber preference wins over any seed. An empty seed gets the palette its hash would pick as
// well: 5381 leaves remainder 1, OceanSlate.
DSFolderPalette DSFolderPalette::forSeed(const QString& seed, bool preferAmber) {
  if (preferAmber) return AmberGlass;
  if (seed.isEmpty()) return OceanSlate;
  return forHash(seedHash(seed));
}

// Two opaque stops for each palette, the lighter one first in both appearances.
QList<QColor> DSFolderPalette::backColors(bool dark) const {
  switch (value_) {
    case AmberGlass:
      return dark ? QList{rgb(0.42f, 0.22f, 0.10f), rgb(0.22f, 0.11f, 0.05f)} : QList{rgb(0.90f, 0.62f, 0.36f), rgb(0.76f, 0.43f, 0.18f)};
    case FrostSilver:
      return dark ? QList{rgb(0.26f, 0.27f, 0.31f), rgb(0.14f, 0.15f, 0.18f)} : QList{rgb(0.80f, 0.81f, 0.84f), rgb(0.66f, 0.68f, 0.72f)};
    case OceanSlate:
      return dark ? QList{rgb(0.16f, 0.28f, 0.40f), rgb(0.09f, 0.15f, 0.24f)} : QList{rgb(0.56f, 0.71f, 0.86f), rgb(0.36f, 0.53f, 0.72f)};
    case SageMist:
      return dark ? QList{rgb(0.16f, 0.30f, 0.26f), rgb(0.09f, 0.17f, 0.15f)} : QList{rgb(0.58f, 0.75f, 0.68f), rgb(0.38f, 0.57f, 0.50f)};
    case WarmSand:
      return dark ? QList{rgb(0.34f, 0.28f, 0.23f), rgb(0.18f, 0.15f, 0.12f)} : QList{rgb(0.85f, 0.78f, 0.70f), rgb(0.69f, 0.60f, 0.51f)};
  }
  // Reached only by a value outside the five; the caller has to cope with an empty list then.
  return {};
}

// Three stops, the lightest first and the last the most opaque. All have an alpha below 1, so what
// is painted beneath shows through.
QList<QColor> DSFolderPalette::flapColors(bool dark) const {
  switch (value_) {
    case AmberGlass:
      return dark ? QList{rgb(0.96f, 0.62f, 0.32f, 0.62f), rgb(0.76f, 0.38f, 0.14f, 0.84f), rgb(0.48f, 0.22f, 0.08f, 0.92f)}
                  : QList{rgb(1.0f, 0.82f, 0.64f, 0.86f), rgb(0.93f, 0.56f, 0.26f, 0.88f), rgb(0.80f, 0.41f, 0.15f, 0.94f)};
    case FrostSilver:
      return dark ? QList{rgb(1, 1, 1, 0.3f), rgb(0.24f, 0.25f, 0.29f, 0.82f), rgb(0.14f, 0.15f, 0.18f, 0.92f)}
                  : QList{rgb(1, 1, 1, 0.9f), rgb(0.88f, 0.89f, 0.91f, 0.86f), rgb(0.76f, 0.78f, 0.82f, 0.92f)};
    case OceanSlate:
      return dark ? QList{rgb(0.48f, 0.72f, 0.96f, 0.45f), rgb(0.19f, 0.34f, 0.50f, 0.84f), rgb(0.10f, 0.19f, 0.31f, 0.92f)}
                  : QList{rgb(0.78f, 0.89f, 0.98f, 0.86f), rgb(0.45f, 0.66f, 0.86f, 0.86f), rgb(0.28f, 0.48f, 0.70f, 0.92f)};
    case SageMist:
      return dark ? QList{rgb(0.46f, 0.78f, 0.66f, 0.44f), rgb(0.18f, 0.36f, 0.30f, 0.84f), rgb(0.10f, 0.21f, 0.18f, 0.92f)}
                  : QList{rgb(0.80f, 0.91f, 0.86f, 0.86f), rgb(0.46f, 0.69f, 0.60f, 0.86f), rgb(0.30f, 0.52f, 0.44f, 0.92f)};
    case WarmSand:
      return dark ? QList{rgb(0.86f, 0.76f, 0.64f, 0.42f), rgb(0.38f, 0.32f, 0.26f, 0.84f), rgb(0.22f, 0.18f, 0.15f, 0.92f)}
                  : QList{rgb(0.96f, 0.93f, 0.89f, 0.9f), rgb(0.85f, 0.77f, 0.68f, 0.88f), rgb(0.72f, 0.62f, 0.52f, 0.93f)};
  }
  return {};
}

// Takes no dark flag, unlike the lists above: AmberGlass hands out the shared accent as a
// DynamicColor, the other four a fixed colour.
DynamicColor DSFolderPalette::accentColor() const {
  switch (value_) {
    case AmberGlass:
      return DS::Color::accent;
    case FrostSilver:
      return DynamicColor::fixed(rgb(0.48f, 0.52f, 0.60f));
    case OceanSlate:
      return DynamicColor::fixed(rgb(0.26f, 0.54f, 0.86f));
    case SageMist:
      return DynamicColor::fixed(rgb(0.24f, 0.62f, 0.48f));
    case WarmSand:
      return DynamicColor::fixed(rgb(0.72f, 0.56f, 0.40f));
  }
  return DS::Color::accent;
}
