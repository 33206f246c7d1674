#pragma once

#include <QString>
#include <QStringList>

// Why new imports are refused: a batch whose library write may or may not have happened, or
// a journal file that cannot be read. Either is lifted only by a full rescan of the library.
class ApplePhotoImportBlockReason {
 public:
  enum class Kind { UncertainInFlightBatch, CorruptedJournal };

  static ApplePhotoImportBlockReason uncertainInFlightBatch(QStringList paths) {
    return ApplePhotoImportBlockReason(Kind::UncertainInFlightBatch, std::move(paths), {});
  }
  static ApplePhotoImportBlockReason corruptedJournal(QString detail) {
    return ApplePhotoImportBlockReason(Kind::CorruptedJournal, {}, std::move(detail));
  }

  Kind kind() const { return kind_; }
  const QStringList& paths() const { return paths_; }
  const QString& detail() const { return detail_; }
  // The text shown to the user.
  QString message() const;

  bool operator==(const ApplePhotoImportBlockReason&) const = default;

 private:
  ApplePhotoImportBlockReason(Kind kind, QStringList paths, QString detail)
      : kind_(kind), paths_(std::move(paths)), detail_(std::move(detail)) {}

  Kind kind_;
  QStringList paths_;
  QString detail_;
};
