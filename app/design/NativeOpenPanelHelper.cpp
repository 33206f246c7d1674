#include "NativeOpenPanelHelper.h"

#include "LocalizedFileDialogModel.h"

#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTimer>
#include <QWidget>

namespace {

bool presenting = false;

NativeOpenPanelHelper::MountTest& mountTest() {
  static NativeOpenPanelHelper::MountTest test;
  return test;
}

bool realMountTest(const QString& folder) {
  // An unplugged card leaves its mount point behind as an empty folder, so existing is not
  // enough: the folder must be the root of a mounted file system.
  if (!QFileInfo(folder).isDir()) return false;
  const QStorageInfo storage(folder);
  return storage.isValid() && storage.isReady() && QDir::cleanPath(storage.rootPath()) == QDir::cleanPath(folder);
}

// Where removable volumes are mounted: /media/<user>/<volume> (or /media/<volume>),
// /run/media/<user>/<volume>, /mnt/<volume>.
QStringList& removableRoots() {
  static QStringList roots;
  if (roots.isEmpty()) roots = {QStringLiteral("/run/media/"), QStringLiteral("/media/"), QStringLiteral("/mnt/")};
  return roots;
}

QString fallbackDirectory() {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
  return QDir::homePath();
}

QWidget* hostWindow() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isWindow() && w->isVisible() && !qobject_cast<QFileDialog*>(w)) return w;
  return nullptr;
}

}  // namespace

void NativeOpenPanelHelper::setMountTest(MountTest test) { mountTest() = std::move(test); }

void NativeOpenPanelHelper::setVolumeRoots(const QStringList& roots) { removableRoots() = roots; }

bool NativeOpenPanelHelper::isMountPoint(const QString& folder) {
  return mountTest() ? mountTest()(folder) : realMountTest(folder);
}

bool NativeOpenPanelHelper::isPresenting() { return presenting; }

QString NativeOpenPanelHelper::safeInitialDirectory(const std::optional<QString>& preferredPath) {
  if (!preferredPath) return fallbackDirectory();
  const QString trimmed = preferredPath->trimmed();
  if (trimmed.isEmpty()) return fallbackDirectory();
  const QString path = QDir::cleanPath(trimmed);

  for (const QString& root : removableRoots()) {
    if (!(path + QLatin1Char('/')).startsWith(root)) continue;
    const QStringList parts = path.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The volume is the first or second folder under the root; test those before touching
    // the path itself, which on an unplugged volume would be a lookup on a dead mount point.
    bool mounted = false;
    QString candidate = root.chopped(1);
    for (int i = 0; i < std::min<qsizetype>(2, parts.size()) && !mounted; ++i) {
      candidate += QLatin1Char('/') + parts[i];
      mounted = isMountPoint(candidate);
    }
    if (mounted && QFileInfo(path).isDir()) return path;
    return fallbackDirectory();
  }
  if (QFileInfo(path).isDir()) return path;
  return fallbackDirectory();
}

void NativeOpenPanelHelper::setMessage(QFileDialog& panel, const QString& message) {
  panel.setOption(QFileDialog::DontUseNativeDialog, true);
  auto* grid = qobject_cast<QGridLayout*>(panel.layout());
  if (!grid) return;
  auto* label = new QLabel(message, &panel);
  label->setObjectName(QStringLiteral("openPanel.message"));
  label->setWordWrap(true);
  grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
}

void NativeOpenPanelHelper::present(Configure configure, const std::optional<QString>& preferredDirectory,
                                    Completion completion) {
  if (presenting) return;
  presenting = true;
  const QString start = safeInitialDirectory(preferredDirectory);
  QTimer::singleShot(0, qApp, [start, configure = std::move(configure), completion = std::move(completion)] {
    QWidget* host = hostWindow();
    auto* panel = new QFileDialog(host, QString(), start);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setDirectory(start);
    if (configure) configure(*panel);
    LocalizedFileDialogModel::install(*panel);
    // A typed path completes in the field itself: a list dropped under it would take the next
    // click for its own closing, so the confirm button pressed after typing did nothing.
    if (auto* typed = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); typed && typed->completer()) {
      typed->completer()->setCompletionMode(QCompleter::InlineCompletion);
    }
    QObject::connect(panel, &QDialog::finished, panel, [panel, completion](int result) {
      presenting = false;
      std::optional<QString> chosen;
      if (result == QDialog::Accepted) {
        const QStringList files = panel->selectedFiles();
        if (!files.isEmpty()) chosen = files.first();
      }
      if (completion) completion(chosen);
    });
    if (host) {
      panel->setWindowModality(Qt::WindowModal);
      panel->open();
    } else {
      panel->setWindowModality(Qt::NonModal);
      panel->show();
    }
  });
}
