#pragma once

#include "applephotos/ApplePhotoGroup.h"

#include <QAbstractButton>
#include <QUrl>

#include <functional>

class DSSpringValue;

// One month or folder of missing photos in the group panel: a mosaic of up to three covers,
// the title (with a RAW mark), the count, the detail line and how many photos an import of the
// group would take. The card is a button that opens the group in the grid (a click, or Space
// or Enter once it has the keyboard); its "整组导入" capsule is a button of its own.
class ApplePhotoGroupCard : public QAbstractButton {
  Q_OBJECT
 public:
  using ThumbnailUrl = std::function<QUrl(const QString& path)>;
  // The card's visible size; the widget is larger by kRoom on each side so the hover scale
  // is not cut off.
  static constexpr int kWidth = 268;
  static constexpr int kHeight = 100;
  static constexpr int kRoomH = 3;
  static constexpr int kRoomV = 2;
  static constexpr int kThumbnailSize = 220;
  static constexpr qreal kHoverScale = 1.018;

  ApplePhotoGroupCard(ApplePhotoGroup group, qint64 importCount, ThumbnailUrl thumbnailUrl, QWidget* parent = nullptr);

  const ApplePhotoGroup& group() const { return group_; }
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  QSize sizeHint() const override { return {kWidth + 2 * kRoomH, kHeight + 2 * kRoomV}; }
  // "整组导入", or "整组导入 12 张" when skipped RAW files make the import smaller.
  QString importText() const;
  // What assistive technologies call the capsule: "整组导入 " + title + "，" + count + " 张".
  QString importAccessibleName() const;
  void setCanImport(bool canImport);
  bool importEnabled() const { return canImport_ && importCount_ > 0; }
  // The capsule, and the visible card, in the widget's coordinates.
  QRectF importButtonRect() const;
  QRectF cardRect() const;
  QAbstractButton* importButton() const { return importHit_; }
  // The scale the card is drawn at now: 1 at rest, up to kHoverScale under the pointer.
  qreal currentScale() const;
  bool isHovered() const { return hovered_; }

 signals:
  void openRequested(const QString& groupId);
  void importRequested(const QString& groupId);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  void setHovered(bool hovered);
  void paintSlot(QPainter& p, const QRectF& slot, int index) const;

  ApplePhotoGroup group_;
  qint64 importCount_;
  std::vector<QUrl> coverUrls_;
  bool selected_ = false;
  bool hovered_ = false;
  bool canImport_ = true;
  DSSpringValue* hover_;
  QAbstractButton* importHit_;
};
