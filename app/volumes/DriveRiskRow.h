#pragma once

#include "volumes/DriveRecords.h"

#include <QWidget>

#include <functional>

class DSPhotoFolderView;
class DSSpringValue;
class QToolButton;

// One folder of the backup gap: its illustration with a sample photo, name, path, photo count
// and size, and a button that opens it in the file manager. The first row is marked "优先".
class DriveRiskRow : public QWidget {
  Q_OBJECT
 public:
  DriveRiskRow(DriveFolderRisk folder, int index, QWidget* parent = nullptr);
  const DriveFolderRisk& folder() const { return folder_; }

  // Opens only a folder that exists as a folder: a path naming a file (or a launcher) is
  // never handed to the desktop to open. False when it was refused; `tell` hears why nothing
  // opened, whether refused or left unopened by the desktop, while `context` lives.
  static bool openFolder(const QString& path, const QObject* context, std::function<void(const QString&)> tell);

  // Inset 11 above and below the folder illustration, which stands 4 lower than the row's top.
  static constexpr int kInsetV = 11;
  static constexpr int kHeight = kInsetV + 4 + 46 + kInsetV;
  QSize sizeHint() const override { return {760, kHeight}; }
  // The hover's fill as drawn now: 0 at rest, 1 under the pointer, easing between.
  qreal hoverShown() const;

 signals:
  // The folder could not be opened; the sentence says why.
  void openFailed(const QString& failure);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  DriveFolderRisk folder_;
  int index_;
  DSSpringValue* hover_;
  DSPhotoFolderView* illustration_;
  QToolButton* open_;
};
