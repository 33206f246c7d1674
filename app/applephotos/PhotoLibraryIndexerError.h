/*
 * A small error value made through its two factories: the text is filled for a failed index write,
 * while the access-denied wording is fixed in description().
 */
#pragma once

#include <QString>

// Why the library indexer could not do its work.
struct PhotoLibraryIndexerError {
  enum class Kind { IndexWriteFailed, AccessDenied };
  Kind kind = Kind::AccessDenied;
  QString text;  // of IndexWriteFailed

  static PhotoLibraryIndexerError indexWriteFailed(QString text) { return {Kind::IndexWriteFailed, std::move(text)}; }
  static PhotoLibraryIndexerError accessDenied() { return {Kind::AccessDenied, {}}; }
  QString description() const { return kind == Kind::AccessDenied ? QStringLiteral("没有系统相册访问权限") : text; }
  bool operator==(const PhotoLibraryIndexerError&) const = default;
};
