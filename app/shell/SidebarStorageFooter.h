#pragma once

#include "core/NativeStats.h"

#include <QWidget>

class DSFluidOrbView;
class DSOdometerCounter;

// The sidebar's library card: a status mark with "已收录照片" (or "摄影作品") and the file
// count, the space in use with the photos waiting for scenes, and a link that opens the
// program's data folder.
class SidebarStorageFooter : public QWidget {
  Q_OBJECT
 public:
  explicit SidebarStorageFooter(QWidget* parent = nullptr);

  void setValues(const NativeStats& stats, bool photographyOnly, bool isAISceneRunning);

  QString countLabel() const;  // "摄影作品" or "已收录照片"
  QString usageText() const;   // "占用 …" and, with photos waiting, "待整理 n"
  QRectF folderLinkRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void openDataFolderRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QRectF cardRect() const;
  QRectF firstRow() const;
  void relayout();

  NativeStats stats_;
  bool photographyOnly_ = false;
  bool aiRunning_ = false;
  bool linkHovered_ = false;
  DSFluidOrbView* orb_;
  DSOdometerCounter* count_;
};
