#pragma once

#include <QMessageBox>

// The system's own question before assets leave the photo library for Recently Deleted.
class PhotoDeletionPrompt final : public QMessageBox {
  Q_OBJECT
 public:
  explicit PhotoDeletionPrompt(int count, QWidget* parent = nullptr);

  QAbstractButton* deleteButton() const { return delete_; }

  // Asks on the GUI thread, from any thread, and waits for the answer. Without a screen to
  // ask on, nothing is deleted.
  static bool confirm(int count);

 private:
  QAbstractButton* delete_;
};
