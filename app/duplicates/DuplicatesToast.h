#pragma once

#include <QWidget>

class DSPillButton;
class QLabel;

// The transient message at the bottom of the duplicates page, on a glass capsule, with the
// "撤销恢复" button while the last Trash batch can be restored.
class DuplicatesToast : public QWidget {
  Q_OBJECT
 public:
  explicit DuplicatesToast(QWidget* parent = nullptr);

  void setMessage(const QString& message);
  // The undo button shows with a batch to restore, disabled while a cleanup runs.
  void setUndo(bool available, bool enabled);
  QString message() const;
  DSPillButton* undoButton() const { return undo_; }

 signals:
  void undoRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* text_;
  DSPillButton* undo_;
};
