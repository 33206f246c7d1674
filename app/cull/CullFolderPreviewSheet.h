#pragma once

#include "CullPreview.h"

#include <QDialog>

#include <qcoro/qcorotask.h>

class NativeCullStore;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

// What the service found in a chosen folder, before a session exists: counts of photos, RAW
// files and shooting days, and one row per day with its own "开始选片", so a session always
// holds one day. Loading, empty and error states, and a bar while the session is created (the
// sheet cannot be dismissed then, except by its close button). Everything shown is the store's.
class CullFolderPreviewSheet : public QDialog {
  Q_OBJECT
 public:
  CullFolderPreviewSheet(NativeCullStore& store, QWidget* parent = nullptr);

  enum class Content { loading, days, empty };
  Content content() const;
  // "09:14–11:02" for a span, the whole time when both ends are equal, empty without a start.
  static QString timeRange(const CullScene& scene);
  static QString detailLine(const CullScene& scene);
  // The folder path as shown, with a leading home folder written "~".
  static QString shownPath(const QString& folderPath, const QString& home);

  QString subtitleText() const;
  QString emptyText() const;
  QStringList statTexts() const;
  // The day rows' dates, in order.
  QStringList rowDates() const;
  bool startEnabled() const;
  bool showsCreatingBar() const;
  // The failure of the last start, shown where the creating bar was; empty when none.
  QString creationError() const { return creationError_; }

  // The close button and "换一个文件夹": closes the sheet and drops the preview.
  void closeAndClear();
  // "开始选片" on a day; closes the sheet once the session is open.
  QCoro::Task<> start(QString folderPath, QString date);

  void reject() override;

 private:
  void refresh();
  void rebuildRows();
  QWidget* sceneRow(const CullScene& scene, const QString& folderPath);

  NativeCullStore& store_;
  QLabel* subtitle_;
  QLabel* path_;
  QStackedWidget* stack_;
  QWidget* loading_;
  QWidget* days_;
  QWidget* empty_;
  QLabel* emptyText_;
  QLabel* stats_[3];
  QVBoxLayout* rows_;
  QWidget* creatingBar_;
  QLabel* creatingText_;
  std::vector<QPushButton*> startButtons_;
  QString creationError_;
  bool starting_ = false;
};
