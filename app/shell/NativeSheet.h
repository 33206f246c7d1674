#pragma once

#include <QDialog>

class QPushButton;

// A sheet over the main window: a window-modal dialog holding a module's content, or, while
// no module fills it, an honest empty sheet with the title, a line saying so and a close
// button. Deleted once closed. Its title follows the content's window title once the content
// sets one.
class NativeSheet : public QDialog {
  Q_OBJECT
 public:
  // `content` (may be none) becomes the sheet's child.
  NativeSheet(const QString& id, const QString& title, QWidget* content, QWidget* parent);

  const QString& id() const { return id_; }
  QWidget* content() const { return content_; }
  bool isEmptySheet() const { return content_ == nullptr; }
  // The empty sheet's close button; none when a module fills the sheet.
  QPushButton* closeButton() const { return close_; }

  static inline const QString kEmptyNote = QStringLiteral("这一项还没有在本版本中提供。");

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString id_;
  QWidget* content_;
  QPushButton* close_ = nullptr;
};
