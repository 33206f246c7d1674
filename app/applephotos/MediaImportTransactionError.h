#pragma once

#include <QString>

// Why an import was refused before the photo library was touched.
class MediaImportTransactionError {
 public:
  enum class Kind { PrimaryFileMissing, PrimaryFileUnreadable, LivePhotoPairMissing, LivePhotoPairUnreadable };

  // first: the candidate's file name; second: its path, or for the pair cases its
  // paired-video path (empty when it has none).
  MediaImportTransactionError(Kind kind, QString first, QString second)
      : kind_(kind), first_(std::move(first)), second_(std::move(second)) {}

  Kind kind() const { return kind_; }
  const QString& name() const { return first_; }
  const QString& path() const { return second_; }
  QString description() const;

  bool operator==(const MediaImportTransactionError&) const = default;

 private:
  Kind kind_;
  QString first_;
  QString second_;
};
