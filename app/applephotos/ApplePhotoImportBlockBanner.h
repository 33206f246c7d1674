#pragma once

#include "applephotos/ApplePhotoImportBlockReason.h"

#include <QWidget>

class DSClampedLabel;
class DSPillButton;

// The full-width banner while new imports are refused: an earlier run left the journal
// damaged or a write unconfirmed; the read-only rescan lifts the block.
class ApplePhotoImportBlockBanner : public QWidget {
  Q_OBJECT
 public:
  explicit ApplePhotoImportBlockBanner(QWidget* parent = nullptr);
  void setReason(const ApplePhotoImportBlockReason& reason, bool canRescan);
  DSPillButton* rescanButton() const { return rescan_; }
  const DSClampedLabel* messageLabel() const { return message_; }

 signals:
  void rescanRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DSClampedLabel* message_;
  DSPillButton* rescan_;
};
