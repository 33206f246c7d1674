#pragma once

#include <QAbstractButton>

// The two buttons of a photo tile: the round Trash button over a redundant copy's thumbnail
// (symbol "trash" on a dark disc) and the folder button under it (symbol "folder" before the
// elided location text). They take no keyboard focus.
class DuplicateTileButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Kind { Trash, Folder };
  static inline const QString kTrashToolTip = QStringLiteral("将此副本移入回收站");
  explicit DuplicateTileButton(Kind kind, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Kind kind_;
};
