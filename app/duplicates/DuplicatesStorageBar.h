#pragma once

#include "DuplicateStoragePolicy.h"

#include <QWidget>

class DSSegmentedControl;
class QCheckBox;

// The storage-scope bar: the scope ("仅本机" / "本机与外接硬盘") and whether the backups on
// external drives are protected. It shows the policy it is given and reports the user's pick;
// the page decides what happens.
class DuplicatesStorageBar : public QWidget {
  Q_OBJECT
 public:
  explicit DuplicatesStorageBar(QWidget* parent = nullptr);

  void setPolicy(const DuplicateStoragePolicy& policy);
  DSSegmentedControl* scopeControl() const { return scope_; }
  QCheckBox* protectBox() const { return protect_; }

 signals:
  // The picked scope with the shown protection, or the shown scope with the new protection.
  void policyPicked(const DuplicateStoragePolicy& policy);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DuplicateStoragePolicy shown_;
  DSSegmentedControl* scope_;
  QCheckBox* protect_;
};
