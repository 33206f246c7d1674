#pragma once

#include "NativeDuplicatesStore.h"

#include <QWidget>

class DSPillButton;
class QLabel;

// The transient message at the bottom of the duplicates page, on a glass capsule, after a
// symbol for what it reports (a green check for a step done, a red warning for a failure, an
// information sign for a notice), with the "撤销恢复" button while it reports a Trash batch
// that can be restored.
class DuplicatesToast : public QWidget {
  Q_OBJECT
 public:
  explicit DuplicatesToast(QWidget* parent = nullptr);

  void setMessage(const QString& message, NativeDuplicatesStore::ToastTone tone);
  NativeDuplicatesStore::ToastTone tone() const { return tone_; }
  // The undo button shows with a batch to restore, disabled while a cleanup runs.
  void setUndo(bool available, bool enabled);
  QString message() const;
  DSPillButton* undoButton() const { return undo_; }
  // Its size within `maxWidth`: the message on one line where it fits, else wrapped.
  QSize sizeWithin(int maxWidth) const;

 signals:
  void undoRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* text_;
  NativeDuplicatesStore::ToastTone tone_ = NativeDuplicatesStore::ToastTone::done;
  DSPillButton* undo_;
};
