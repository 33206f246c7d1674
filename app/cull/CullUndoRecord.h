#pragma once

#include "CullDecision.h"

#include <QString>

// One undoable decision: the photo, its decision before and after, and the action's label.
struct CullUndoRecord {
  QString path;
  CullDecision before;
  CullDecision after;
  QString actionLabel;

  bool operator==(const CullUndoRecord&) const = default;
};
