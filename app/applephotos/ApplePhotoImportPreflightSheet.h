#pragma once

#include "applephotos/ApplePhotoImportPreflight.h"

#include <QDialog>

class DSPillButton;

// Asks before a larger or riskier import: how many photos will go (RAW skipped or not), how
// many bytes against the free space, which files are already missing or unreadable. Escape,
// the close button and "取消" cancel; nothing starts without "开始导入".
class ApplePhotoImportPreflightSheet : public QDialog {
  Q_OBJECT
 public:
  ApplePhotoImportPreflightSheet(const ApplePhotoImportPreflight& preflight, bool skipsRAW, QWidget* parent = nullptr);

  static QString eligibleTitle(bool skipsRAW);
  static QString eligibleSubline(const ApplePhotoImportPreflight& preflight);
  static QString sizeSubline(const ApplePhotoImportPreflight& preflight);
  static QString startTitle(const ApplePhotoImportPreflight& preflight);

  DSPillButton* startButton() const { return start_; }
  DSPillButton* cancelButton() const { return cancel_; }

 signals:
  void confirmed();
  void cancelled();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void reject() override;

 private:
  DSPillButton* start_;
  DSPillButton* cancel_;
};
