#include "ApplePhotoGridToolbar.h"

#include "applephotos/ApplePhotoCircleButton.h"
#include "applephotos/ApplePhotoSheetParts.h"
#include "applephotos/ApplePhotoSheetSurface.h"

#include "core/UiLocale.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSSpringValue.h"
#include "design/ToneLabel.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

QString ApplePhotoGridToolbar::selectionText(qint64 selected, qint64 importable) {
  if (selected == importable) return QString::number(importable) + QStringLiteral(" 张已选");
  return QString::number(selected) + QStringLiteral(" 张已选 · 可导入 ") + QString::number(importable) + QStringLiteral(" 张");
}

ApplePhotoGridToolbar::ApplePhotoGridToolbar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("applePhotos.gridToolbar"));
  setFixedHeight(38);
  chip_ = new ApplePhotoSheetSurface(DS::System::label.withOpacity(0.045 / 0.85), DynamicColor::fixed(Qt::transparent), 13, 0, this);
  chip_->setFixedHeight(26);
  chipTitle_ = new ToneLabel(QString(), DS::Font::system(11, QFont::DemiBold), DS::System::label, chip_);
  chipCount_ = new ToneLabel(QString(), DS::Font::system(9.5, QFont::Normal, DS::Font::Design::Monospaced), DS::System::secondaryLabel, chip_);
  auto* close = new ApplePhotoCircleButton(14, 12, DynamicColor::fixed(Qt::transparent), chip_, QStringLiteral("xmark.circle.fill"));
  close->setObjectName(QStringLiteral("applePhotos.gridToolbar.closeGroup"));
  auto* chipRow = new QHBoxLayout(chip_);
  chipRow->setContentsMargins(9, 0, 9, 0);
  chipRow->setSpacing(6);
  chipRow->addWidget(chipTitle_);
  chipRow->addWidget(chipCount_);
  chipRow->addWidget(close);
  allTitle_ = new ToneLabel(QStringLiteral("全部待补"), DS::Font::system(11, QFont::DemiBold), DS::System::label, this);
  countText_ = new ToneLabel(QString(), DS::Font::system(9.5, QFont::Normal, DS::Font::Design::Monospaced), DS::System::tertiaryLabel, this);
  selection_ = new ToneLabel(QString(), DS::Font::system(10, QFont::Medium, DS::Font::Design::Monospaced), DS::System::tertiaryLabel, this);
  selection_->setObjectName(QStringLiteral("applePhotos.gridToolbar.selection"));
  selectAll_ = new QPushButton(this);
  selectAll_->setObjectName(QStringLiteral("applePhotos.gridToolbar.selectAll"));
  selectAll_->setFlat(true);
  selectAll_->setFocusPolicy(Qt::TabFocus);
  selectAll_->setCursor(Qt::PointingHandCursor);
  selectAll_->setFont(DS::Font::system(10, QFont::Medium));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(22, 0, 22, 0);
  row->setSpacing(8);
  row->addWidget(chip_);
  row->addWidget(allTitle_);
  row->addWidget(countText_);
  row->addStretch(1);
  row->addWidget(selection_);
  row->addWidget(selectAll_);
  // The scope that comes in (the chip of an opened group, or everything again) fades in on the
  // spring of the change: opening a group, or closing its chip.
  for (QWidget* faded : {static_cast<QWidget*>(chip_), static_cast<QWidget*>(allTitle_), static_cast<QWidget*>(countText_)}) {
    faded->setGraphicsEffect(new QGraphicsOpacityEffect(faded));
  }
  scopeFade_ = new DSSpringValue(DSAnimation::spring(0.2, 0.85), [this] { applyScopeFade(); }, this, 1);
  connect(close, &QPushButton::clicked, this, &ApplePhotoGridToolbar::closeGroup);
  connect(selectAll_, &QPushButton::clicked, this, &ApplePhotoGridToolbar::toggleSelectAll);
  setState({});
}

void ApplePhotoGridToolbar::setState(const State& s) {
  if (s.groupOpen != groupOpen_) {
    groupOpen_ = s.groupOpen;
    scopeFade_->setMotion(groupOpen_ ? DSAnimation::spring(0.2, 0.85) : DSAnimation::spring(0.18, 0.85));
    scopeFade_->setTarget(0, false);
    scopeFade_->setTarget(1, isVisible() && !Appearance::shared().reduceMotion());
  }
  chip_->setVisible(s.groupOpen);
  allTitle_->setVisible(!s.groupOpen);
  countText_->setVisible(!s.groupOpen);
  chipTitle_->setText(s.groupTitle);
  chipCount_->setText(UiLocale::locale().toString(s.groupCount) + QStringLiteral(" 张"));
  countText_->setText(s.gridCountText);
  selection_->setText(selectionText(s.selected, s.importable));
  selection_->setTone(s.selected > 0 ? DS::System::secondaryLabel : DS::System::tertiaryLabel);
  selectAll_->setText(s.allVisibleSelected ? QStringLiteral("取消全选") : QStringLiteral("全选当前"));
  selectAll_->setEnabled(s.selectAllEnabled);
  if (const QString sheet = ApplePhotoSheetParts::linkStyleSheet(); selectAll_->styleSheet() != sheet) selectAll_->setStyleSheet(sheet);
}

void ApplePhotoGridToolbar::applyScopeFade() {
  const qreal shown = scopeFade_->value();
  for (QWidget* faded : {static_cast<QWidget*>(chip_), static_cast<QWidget*>(allTitle_), static_cast<QWidget*>(countText_)}) {
    // Fully shown, the effect steps aside so the labels draw straight.
    static_cast<QGraphicsOpacityEffect*>(faded->graphicsEffect())->setEnabled(shown < 1);
    static_cast<QGraphicsOpacityEffect*>(faded->graphicsEffect())->setOpacity(shown);
  }
}

qreal ApplePhotoGridToolbar::scopeOpacity() const { return scopeFade_->value(); }

QString ApplePhotoGridToolbar::selectionLabelText() const { return selection_->text(); }

bool ApplePhotoGridToolbar::groupChipShown() const { return !chip_->isHidden(); }

QString ApplePhotoGridToolbar::groupChipTitle() const { return chipTitle_->text(); }

void ApplePhotoGridToolbar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), DS::Color::canvas.current());
}
