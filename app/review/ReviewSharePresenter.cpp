/*
 * Builds a short-lived menu whose actions each pass one local file to the clipboard, the gallery,
 * the desktop or NearbyShare. Every action carries its own copy of the path or URL, so nothing
 * depends on the caller's string once the menu is open. The gallery is captured by reference and
 * must outlive the menu.
 */
#include "ReviewSharePresenter.h"

#include "gallery/NativeGalleryStore.h"
#include "platform/NearbyShare.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace ReviewSharePresenter {

// A pointer at (100, 50) gives a square at (84, 34), while one at (10, 10) is held at (20, 20).
QRect anchorRect(QPoint pointerInView) {
  return {std::max(pointerInView.x() - 16, 20), std::max(pointerInView.y() - 16, 20), 32, 32};
}

void showPicker(QWidget* view, const QString& filePath, NativeGalleryStore& gallery) {
  if (!view) return;
  auto* menu = new QMenu(view);
  menu->setObjectName(QStringLiteral("review.share"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const QUrl url = QUrl::fromLocalFile(filePath);
  QObject::connect(menu->addAction(QStringLiteral("复制文件")), &QAction::triggered, menu, [url] {
    auto* data = new QMimeData();
    data->setUrls({url});
    // The clipboard takes ownership of the mime data, so it is not freed here.
    QApplication::clipboard()->setMimeData(data);
  });
  QObject::connect(menu->addAction(QStringLiteral("在文件管理器中显示")), &QAction::triggered, menu,
                   [&gallery, filePath] { gallery.revealFiles({filePath}); });
  QObject::connect(menu->addAction(QStringLiteral("用其他应用打开…")), &QAction::triggered, menu,
                   [url] { QDesktopServices::openUrl(url); });
  // A device nearby, through what the desktop has for it; said so when it has nothing.
  const bool nearby = NearbyShare::isAvailable();
  QAction* send = menu->addAction(nearby ? QStringLiteral("发送到附近设备")
                                         : QStringLiteral("发送到附近设备（未找到 KDE Connect 或蓝牙）"));
  send->setObjectName(QStringLiteral("review.share.nearby"));
  // The action stays in the menu when nothing can send, greyed out with the reason in its title.
  send->setEnabled(nearby);
  QObject::connect(send, &QAction::triggered, menu, [filePath] { NearbyShare::send(filePath); });
  const QRect anchor = anchorRect(view->mapFromGlobal(QCursor::pos()));
  menu->popup(view->mapToGlobal(anchor.bottomLeft()));
}

}  // namespace ReviewSharePresenter
