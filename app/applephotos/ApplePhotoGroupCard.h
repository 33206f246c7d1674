#pragma once

#include "applephotos/ApplePhotoGroup.h"

#include <QUrl>
#include <QWidget>

#include <functional>

// One month or folder of missing photos in the group panel: a mosaic of up to three covers,
// the title (with a RAW mark), the count, the detail line and how many photos an import of the
// group would take. A click opens the group in the grid; its "整组导入" button imports it.
class ApplePhotoGroupCard : public QWidget {
  Q_OBJECT
 public:
  using ThumbnailUrl = std::function<QUrl(const QString& path)>;
  static constexpr int kWidth = 268;
  static constexpr int kHeight = 100;
  static constexpr int kThumbnailSize = 220;

  ApplePhotoGroupCard(ApplePhotoGroup group, qint64 importCount, ThumbnailUrl thumbnailUrl, QWidget* parent = nullptr);

  const ApplePhotoGroup& group() const { return group_; }
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  QSize sizeHint() const override { return {kWidth, kHeight}; }
  // "整组导入", or "整组导入 12 张" when skipped RAW files make the import smaller.
  QString importText() const;
  void setCanImport(bool canImport);
  bool importEnabled() const { return canImport_ && importCount_ > 0; }
  QRectF importButtonRect() const;

 signals:
  void clicked(const QString& groupId);
  void importRequested(const QString& groupId);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  ApplePhotoGroup group_;
  qint64 importCount_;
  std::vector<QUrl> coverUrls_;
  bool selected_ = false;
  bool hovered_ = false;
  bool canImport_ = true;
};
