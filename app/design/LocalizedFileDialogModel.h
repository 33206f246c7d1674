#pragma once

#include <QIdentityProxyModel>

class QCoreApplication;
class QFileDialog;

// Qt's own file dialog takes its kinds ("Folder", "jpg File") and dates from the system
// locale, which reads English on most machines even with the Chinese translations loaded.
// Put between the dialog and its file system model, this model says them in Chinese.
class LocalizedFileDialogModel : public QIdentityProxyModel {
  Q_OBJECT
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  // Gives a dialog one of these; dialogs drawn by the desktop are left as they are.
  static void install(QFileDialog& dialog);
  // Gives every Qt file dialog of the program one as it is shown (the static getters' too),
  // unless it has a model of its own.
  static void installEverywhere(QCoreApplication& app);

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // The columns of Qt's file system model.
  enum Column { name = 0, size = 1, kind = 2, modified = 3 };
};
