#pragma once

#include "applephotos/ApplePhotoGroup.h"

#include <QUrl>
#include <QWidget>

#include <functional>

// One month or folder of missing photos in the group panel: up to three covers, the title,
// the detail line and how many photos an import of the group would take.
class ApplePhotoGroupCard : public QWidget {
  Q_OBJECT
 public:
  using ThumbnailUrl = std::function<QUrl(const QString& path)>;
  static constexpr int kWidth = 232;
  static constexpr int kHeight = 168;

  ApplePhotoGroupCard(ApplePhotoGroup group, qint64 importCount, ThumbnailUrl thumbnailUrl, QWidget* parent = nullptr);

  const ApplePhotoGroup& group() const { return group_; }
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  QSize sizeHint() const override { return {kWidth, kHeight}; }

 signals:
  void clicked(const QString& groupId);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ApplePhotoGroup group_;
  qint64 importCount_;
  std::vector<QUrl> coverUrls_;
  bool selected_ = false;
};
