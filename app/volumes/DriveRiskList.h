#pragma once

#include "volumes/DriveRecords.h"

#include <QWidget>

#include <vector>

class DriveRiskRow;

// The backup gap's folders as one card: a risk row per folder in the service's order, with a
// divider between rows.
class DriveRiskList : public QWidget {
  Q_OBJECT
 public:
  explicit DriveRiskList(QWidget* parent = nullptr);
  void setFolders(const std::vector<DriveFolderRisk>& folders);
  const std::vector<DriveRiskRow*>& rows() const { return rows_; }

 signals:
  // A row's folder could not be opened; the sentence says why.
  void openFailed(const QString& failure);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<DriveFolderRisk> folders_;
  std::vector<DriveRiskRow*> rows_;
};
