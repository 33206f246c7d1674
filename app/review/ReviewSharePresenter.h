#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

class NativeGalleryStore;
class QWidget;

// Hands a photo's full-size file to the desktop from a small menu at the pointer: copy the
// file, show it in the file manager, open it with the default application, or send it to a
// device nearby. Never uploads.
namespace ReviewSharePresenter {
// The menu's anchor: a 32-point square just above and left of the pointer, never closer than
// 20 points to the view's top-left corner.
QRect anchorRect(QPoint pointerInView);
// Opens the menu over `view` at the pointer for the file.
void showPicker(QWidget* view, const QString& filePath, NativeGalleryStore& gallery);
}  // namespace ReviewSharePresenter
