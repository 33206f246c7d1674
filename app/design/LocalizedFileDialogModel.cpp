#include "LocalizedFileDialogModel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLocale>

#include <utility>

namespace {

// Watches the program's events for a file dialog about to show.
class FileDialogWatcher : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (auto* dialog = qobject_cast<QFileDialog*>(watched); dialog && !dialog->proxyModel()) {
        LocalizedFileDialogModel::install(*dialog);
      }
    }
    return false;
  }
};

}  // namespace

void LocalizedFileDialogModel::install(QFileDialog& dialog) { dialog.setProxyModel(new LocalizedFileDialogModel(&dialog)); }

void LocalizedFileDialogModel::installEverywhere(QCoreApplication& app) {
  static bool installed = false;
  if (std::exchange(installed, true)) return;
  app.installEventFilter(new FileDialogWatcher(&app));
}

QVariant LocalizedFileDialogModel::data(const QModelIndex& index, int role) const {
  const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
  if (!files || role != Qt::DisplayRole || (index.column() != kind && index.column() != modified))
    return QIdentityProxyModel::data(index, role);
  const QFileInfo info = files->fileInfo(mapToSource(index));
  if (index.column() == modified) {
    const QDateTime time = info.lastModified();
    return time.isValid() ? QLocale().toString(time, QLocale::ShortFormat) : QString();
  }
  if (info.isDir()) return info.isRoot() ? QStringLiteral("磁盘") : QStringLiteral("文件夹");
  const QString suffix = info.suffix();
  return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
}
