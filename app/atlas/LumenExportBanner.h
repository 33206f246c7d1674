#pragma once

#include <QWidget>

class DSSpringValue;

// The bottom banner of the yearbook: a seal and one line of text on a green-tinted glass
// capsule. It rises from the bottom edge and fades in, and leaves the same way.
class LumenExportBanner : public QWidget {
  Q_OBJECT
 public:
  explicit LumenExportBanner(QWidget* parent = nullptr);

  // Empty hides the banner (the last text stays while it leaves).
  void setText(const QString& text);
  QString text() const { return text_; }
  bool isShowing() const { return showing_; }
  // The capsule's size for the text.
  QSize capsuleSize() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  bool showing_ = false;
  DSSpringValue* presence_;
};
