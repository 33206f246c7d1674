#pragma once

#include <QFrame>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

class NativeReviewStore;

// The dock under the card stack, for the front photo: its local star (a right click reveals
// the file or flips the star), its day in words with a capture-information panel, and undo.
class ReviewActionDock : public QWidget {
  Q_OBJECT
 public:
  // What the information panel says of a system-library photo in place of a path.
  static inline const QString kLibraryNote = QStringLiteral("系统相册中的照片");

  explicit ReviewActionDock(NativeReviewStore& store, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QString starHelp() const;
  // The capture-information panel of the front photo (null while closed): a local file's path
  // with the button that reveals it, or the system library's note.
  QFrame* infoPanel() const { return info_; }
  void toggleInfo();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  struct Layout {
    QRectF star, date, info, undo, capsule;
  };
  Layout layout() const;
  void starMenu(QPoint global);

  NativeReviewStore& store_;
  QPointer<QFrame> info_;
};
