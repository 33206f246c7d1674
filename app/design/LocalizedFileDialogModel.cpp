#include "LocalizedFileDialogModel.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QLocale>

void LocalizedFileDialogModel::install(QFileDialog& dialog) { dialog.setProxyModel(new LocalizedFileDialogModel(&dialog)); }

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
