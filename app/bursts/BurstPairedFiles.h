#pragma once

#include <QString>

#include <optional>

// A frame's file and its partner of the other kind (a RAW beside a rendered JPEG/HEIC/TIFF/PNG
// of the same name), which pro culling can show instead.
struct BurstPairedFiles {
  // The frame's own path, exactly as its burst record gives it.
  QString primaryPath;
  bool primaryIsRAW = false;
  // Only ever set once the partner was found readable.
  std::optional<QString> pairedPath;
  bool pairedIsRAW = false;

  bool hasReadablePair() const { return pairedPath.has_value(); }
  // The file to draw: the RAW of a pair under preferRAW, else its rendered file; the primary
  // when there is no partner.
  QString resolvedPath(bool preferRAW) const;
  // The short label of the RAW switch: "RAW (CR3)", "JPEG/渲染 (JPG)", "仅 RAW (NEF)", "仅 HEIC".
  QString activeFormatLabel(bool preferRAW) const;

  bool operator==(const BurstPairedFiles&) const = default;
};
