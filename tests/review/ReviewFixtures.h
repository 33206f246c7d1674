/*
 * Builds gallery stacks in memory for tests, one at a time or as a numbered run that shares a
 * month.
 */
#pragma once

#include "gallery/GalleryStack.h"

#include "QStringPrinter.h"

#include <QString>

#include <vector>

// A stack of the library with the given id, month and path (default "/lib/<id>.jpg").
inline GalleryStack reviewStack(const QString& id, const QString& month = QStringLiteral("2024-03"), QString path = {}) {
  GalleryStack stack;
  stack.stackId = id;
  stack.displayPhoto.filePath = path.isEmpty() ? QStringLiteral("/lib/%1.jpg").arg(id) : path;
  stack.displayPhoto.fileName = id + QStringLiteral(".jpg");
  // An empty month leaves captureMonth unset instead of storing an empty string.
  if (!month.isEmpty()) stack.displayPhoto.captureMonth = month;
  return stack;
}

// Numbers start at 0: prefix "p" with count 3 gives p0, p1 and p2.
inline std::vector<GalleryStack> reviewStacks(const QString& prefix, int count, const QString& month) {
  std::vector<GalleryStack> stacks;
  for (int i = 0; i < count; ++i) stacks.push_back(reviewStack(prefix + QString::number(i), month));
  return stacks;
}
