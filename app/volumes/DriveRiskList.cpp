#include "volumes/DriveRiskList.h"

#include "design/DS.h"
#include "design/DSSurface.h"
#include "volumes/DrivePaint.h"
#include "volumes/DriveRiskRow.h"

#include <QPainter>
#include <QVBoxLayout>

DriveRiskList::DriveRiskList(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 1, 2, 5);
  layout->setSpacing(0);
}

void DriveRiskList::setFolders(const std::vector<DriveFolderRisk>& folders) {
  if (folders == folders_) return;
  folders_ = folders;
  for (DriveRiskRow* row : rows_) delete row;
  rows_.clear();
  for (size_t i = 0; i < folders_.size(); ++i) {
    auto* row = new DriveRiskRow(folders_[i], static_cast<int>(i + 1), this);
    connect(row, &DriveRiskRow::openFailed, this, &DriveRiskList::openFailed);
    layout()->addWidget(row);
    rows_.push_back(row);
  }
  setFixedHeight(static_cast<int>(folders_.size()) * DriveRiskRow::kHeight + 6);
}

void DriveRiskList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(2, 1, -2, -5);
  const DSSurface surface = DSSurface::card(DS::Radius::card, false);
  surface.paintBackground(p, card);
  QColor divider = DrivePaint::color(DS::Color::hairline);
  for (size_t i = 1; i < rows_.size(); ++i) {
    const qreal y = rows_[i]->geometry().top();
    p.fillRect(QRectF(card.left() + 72, y - 0.5, card.width() - 72, 1), divider);
  }
  surface.paintOverlay(p, card);
}
