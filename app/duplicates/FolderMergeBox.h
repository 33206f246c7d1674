#pragma once

#include "design/DSSurface.h"
#include "design/DynamicColor.h"

#include <QWidget>

#include <optional>

// A rounded panel behind the rows of the folder-merge views: a design surface (the cards), or
// a plain fill with a hairline edge drawn inside (folder boxes, figures, the job block).
class FolderMergeBox : public QWidget {
  Q_OBJECT
 public:
  explicit FolderMergeBox(DSSurface surface, QWidget* parent = nullptr);
  FolderMergeBox(DynamicColor fill, std::optional<DynamicColor> edge, qreal radius, qreal edgeWidth = 0.7,
                 QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<DSSurface> surface_;
  DynamicColor fill_ = DynamicColor::fixed(Qt::transparent);
  std::optional<DynamicColor> edge_;
  qreal radius_ = 0;
  qreal edgeWidth_ = 0.7;
};
