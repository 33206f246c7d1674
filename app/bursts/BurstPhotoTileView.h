#pragma once

#include "BurstFrameItem.h"

#include "design/DSAccessibleItems.h"

#include <QImage>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include <functional>

// One frame inside a group cell: the thumbnail with the keep mark in its top-right corner, a
// recommended badge, an optional more badge counting the frames a collapsed strip leaves
// out, and the name and score below. Acts on mouse release: the keep mark toggles keep, the
// more badge expands the group, a click opens the action panel and a double click previews.
// A thumbnail that arrives after the tile shows another frame is dropped.
class BurstPhotoTileView : public QWidget, public DSAccessibleItemSource {
 public:
  using FrameCallback = std::function<void(const QString& groupID, const BurstFrameItem& frame)>;

  explicit BurstPhotoTileView(QWidget* parent = nullptr);

  void configure(const QString& groupID, const BurstFrameItem& frame, const QUrl& thumbURL, bool kept, bool focused,
                 int moreCountBadge);
  void setVisualState(bool kept, bool focused);
  void prepareForReuse();

  bool kept() const { return kept_; }
  bool focused() const { return focused_; }
  bool isHovered() const { return hovered_; }
  int moreCount() const { return moreCount_; }
  const QString& groupID() const { return groupID_; }
  const std::optional<BurstFrameItem>& frame() const { return frame_; }
  const QImage& thumbnail() const { return image_; }
  bool isLoadingThumbnail() const { return loading_; }

  // Where the parts lie, in the tile's coordinates.
  QRectF thumbRect() const;
  QRectF checkRect() const;
  QRectF moreBadgeRect() const;

  // A button to assistive technology: the frame's name, its help, whether it is kept as its
  // value, and a press that opens the action panel as a click does.
  std::optional<DSAccessibleItem> accessibleSelf() const override;
  static const QString kHelp;

  std::function<void(const QString&, const BurstFrameItem&, const QRect& screenRect)> onClick;
  FrameCallback onDoubleClick;
  FrameCallback onToggleKeep;
  std::function<void(const QString&)> onExpandMore;
  std::function<void(const QString&)> onReveal;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void startLoad(const QUrl& url);
  QRect screenRect() const;
  void openActionPanel();

  QString groupID_;
  std::optional<BurstFrameItem> frame_;
  QString token_;
  quint64 generation_ = 0;
  bool loading_ = false;
  QImage image_;
  QPixmap scaled_;  // image_ filling the thumbnail's rounded rectangle
  QSize scaledFor_;
  qint64 scaledKey_ = 0;
  bool kept_ = false;
  bool focused_ = false;
  bool hovered_ = false;
  bool doubleClickPending_ = false;
  int moreCount_ = 0;
};
