#pragma once

#include "gallery/GalleryStack.h"

#include "design/DSAccessibleItems.h"

#include <QImage>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class DSSpringValue;

// One frame of the contact sheet: the stack's 420-pixel thumbnail, its frame code, a short
// caption and a RAW badge. A click opens the stack's preview; hovering lifts the frame.
class LumenFilmFrameTile : public QWidget, public DSAccessibleItemSource {
  Q_OBJECT
 public:
  static constexpr qreal kPictureWidth = 156;
  static constexpr qreal kPictureHeight = 102;
  static constexpr int kThumbSize = 420;

  LumenFilmFrameTile(GalleryStack stack, QString frameCode, QUrl baseUrl, std::function<void()> onTap,
                     QWidget* parent = nullptr);

  const GalleryStack& stack() const { return stack_; }
  const QString& frameCode() const { return frameCode_; }
  // "api/thumbnail" with path and size 420; empty when the base cannot make one.
  QUrl thumbURL() const;
  static QUrl thumbURL(const QUrl& baseUrl, const QString& path);
  // The stack's camera, else its category, else its file name.
  static QString caption(const GalleryStack& stack);
  const QImage& image() const { return image_; }
  bool isHovering() const { return hovering_; }

  QSize sizeHint() const override;
  // A button for assistive technology: its frame code and caption, a press opens the preview.
  std::optional<DSAccessibleItem> accessibleSelf() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void load();
  void render(QPainter& p);
  void setHovering(bool hovering);

  GalleryStack stack_;
  QString frameCode_;
  QUrl baseUrl_;
  std::function<void()> onTap_;
  QImage image_;
  // The frame as last drawn; the backdrop's motion repaints the strip every frame.
  QPixmap cache_;
  QString cacheKey_;
  bool hovering_ = false;
  DSSpringValue* lift_;
};
