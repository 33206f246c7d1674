#pragma once

#include "design/DSFolderPalette.h"
#include "design/DynamicColor.h"

#include "core/ServiceHttp.h"

#include <QFrame>
#include <QImage>
#include <QPixmap>
#include <QSizeF>
#include <QStringList>
#include <QUrl>

#include <array>
#include <optional>

#include <qcoro/qcorotask.h>

class DSSpringValue;
class ThumbnailLoader;

// A photo folder drawn as an illustration: a coloured back, three photo cards standing in
// it with real thumbnails, and a translucent front flap with optional badges. It opens on
// request or while the pointer is over it: the flap tilts back, the cards fan out and rise.
// The layout cell is the folder's size; the rising cards and the shadow reach beyond it.
class DSPhotoFolderView : public QFrame {
  Q_OBJECT
 public:
  explicit DSPhotoFolderView(const QStringList& photoPaths, QSizeF size = {176, 120}, QWidget* parent = nullptr);

  // Where the cards get their thumbnails; by default the program-wide loader, from the
  // service's default address. A null loader keeps the placeholders. Set before the folder
  // is shown; the loader must outlive the folder.
  void setThumbnailSource(ThumbnailLoader* loader, QUrl baseUrl);

  void setPhotoPaths(const QStringList& paths);
  void setOpen(bool open);
  void setBadgeText(const std::optional<QString>& text);
  void setSubBadgeText(const std::optional<QString>& text);
  void setFolderPalette(DSFolderPalette palette);
  // Tint of the cards' placeholder bar; none means the palette's accent.
  void setAccent(const std::optional<DynamicColor>& accent);
  void setInteractiveHover(bool interactive);

  QSizeF folderSize() const { return size_; }
  bool isSmall() const { return size_.width() < 80; }
  // Open on request or hovered; openProgress() springs between 0 (closed) and 1.
  bool isOpenNow() const;
  qreal openProgress() const;
  bool showsBadgeRow() const;
  qreal flapRimWidth() const { return isSmall() ? 0.65 : 0.95; }
  // The shadow under the folder while closed or open: blur radius and y offset.
  QPointF shadowRadiusAndOffset(bool open) const;
  // The folder's own rectangle in the widget.
  QRectF folderRect() const;
  QImage leafImage(int index) const { return leaves_.at(size_t(index)).image; }

  // The thumbnail address of a card `leafWidth` wide; empty for no path.
  static QUrl thumbnailUrl(const QString& path, qreal leafWidth, const QUrl& baseUrl = ServiceHttp::defaultBaseUrl());
  static qreal leafShadowRadius(qreal leafWidth) { return leafWidth > 80 ? 7 : 2.5; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct Leaf {
    QString path;
    QString requested;  // the path whose load was started last
    QImage image;
    quint64 ticket = 0;
  };
  void updateRoom();
  // Drops the kept drawing and repaints.
  void redraw();
  void paintFolder(QPainter& p, bool dark, qreal t) const;
  void reconsiderOpen();
  void setHover(bool hover);
  void startLoads();
  QCoro::Task<> load(ThumbnailLoader* loader, int index, QUrl url, quint64 ticket);
  void paintLeaf(QPainter& p, const Leaf& leaf, QSizeF size, const QColor& tint) const;
  void paintFlap(QPainter& p, const QRectF& flap, bool dark, qreal t) const;

  QSizeF size_;
  bool isOpen_ = false;
  bool localHover_ = false;
  bool interactiveHover_ = true;
  std::optional<QString> badgeText_;
  std::optional<QString> subBadgeText_;
  DSFolderPalette palette_;
  std::optional<DynamicColor> accent_;
  std::array<Leaf, 3> leaves_;
  bool hasOwnSource_ = false;  // else the program-wide loader at the default address
  ThumbnailLoader* loader_ = nullptr;
  QUrl baseUrl_;
  DSSpringValue* open_;
  QPixmap cache_;
  bool cacheDark_ = false;
  qreal cacheProgress_ = -1;
};
