#include "DuplicatesSubModeRow.h"

#include "DuplicatesSubModeButton.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSAnimation.h"
#include "design/DSSpringValue.h"
#include "design/DSSurface.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>

namespace {

constexpr qreal kTrackPad = 3;
constexpr qreal kSegmentGap = 4;

QString titleOf(DuplicatesSubModeRow::Mode mode) {
  return mode == DuplicatesSubModeRow::Mode::exactGroups ? DuplicatesSubModeRow::kExactGroupsTitle
                                                         : DuplicatesSubModeRow::kFolderMergeTitle;
}
QString iconOf(DuplicatesSubModeRow::Mode mode) {
  return mode == DuplicatesSubModeRow::Mode::exactGroups ? QStringLiteral("square.on.square") : QStringLiteral("folder.fill.badge.plus");
}

// The mode switch's spring: response 0.18 s, damping 0.85.
DSAnimation modeSpring() { return DSAnimation::spring(0.18, 0.85); }

}  // namespace

DuplicatesSubModeRow::DuplicatesSubModeRow(QWidget* parent) : QWidget(parent) {
  setFixedHeight(44);
  for (const Mode mode : {Mode::exactGroups, Mode::folderMerge}) {
    auto* button = new DuplicatesSubModeButton(DuplicatesSubModeButton::Kind::segment, iconOf(mode), this);
    button->setObjectName(QStringLiteral("duplicates.mode.") + rawValue(mode));
    button->setContent(titleOf(mode), 0);
    button->setCurrent(mode == mode_, false);
    connect(button, &QAbstractButton::clicked, this, [this, mode] { emit modePicked(mode); });
    segments_[mode == Mode::exactGroups ? 0 : 1] = button;
  }
  hint_ = new DuplicatesSubModeButton(DuplicatesSubModeButton::Kind::hint, QStringLiteral("folder.fill.badge.plus"), this);
  hint_->setObjectName(QStringLiteral("duplicates.mergeHint"));
  hint_->setContent(hintText(), 0);
  hintFade_ = new QGraphicsOpacityEffect(hint_);
  hintFade_->setOpacity(0);
  hint_->setGraphicsEffect(hintFade_);
  hint_->hide();
  hintShown_ = new DSSpringValue(modeSpring(), [this] {
    const qreal v = std::clamp(hintShown_->value(), 0.0, 1.0);
    hintFade_->setOpacity(v);
    hintFade_->setEnabled(v < 1);
    hint_->setVisible(v > 0.001 || hintShown_->target() > 0);
  }, this);
  connect(hint_, &QAbstractButton::clicked, this, [this] {
    if (showsHint()) emit hintClicked();
  });
  placeButtons();
}

QString DuplicatesSubModeRow::rawValue(Mode mode) {
  return mode == Mode::exactGroups ? QStringLiteral("exactGroups") : QStringLiteral("folderMerge");
}

std::optional<DuplicatesSubModeRow::Mode> DuplicatesSubModeRow::modeFromRawValue(const QString& raw) {
  if (raw == QLatin1String("exactGroups")) return Mode::exactGroups;
  if (raw == QLatin1String("folderMerge")) return Mode::folderMerge;
  return std::nullopt;
}

void DuplicatesSubModeRow::setCounts(qint64 exactGroups, qint64 folderPairs) {
  if (counts_[0] == exactGroups && counts_[1] == folderPairs) return;
  counts_ = {exactGroups, folderPairs};
  segments_[0]->setContent(kExactGroupsTitle, exactGroups);
  segments_[1]->setContent(kFolderMergeTitle, folderPairs);
  hint_->setContent(hintText(), folderPairs);
  placeButtons();
  syncHint(true);
  update();
}

void DuplicatesSubModeRow::setMode(Mode mode, bool animated) {
  if (mode_ == mode) return;
  mode_ = mode;
  for (const Mode m : {Mode::exactGroups, Mode::folderMerge}) segment(m)->setCurrent(m == mode, animated);
  placeButtons();
  syncHint(animated);
  update();
}

void DuplicatesSubModeRow::syncHint(bool animated) { hintShown_->setTarget(showsHint() ? 1 : 0, animated); }

QString DuplicatesSubModeRow::hintText() const {
  return QStringLiteral("发现 %1 对高度相似文件夹，点击整夹智能合并").arg(counts_[1]);
}

QRectF DuplicatesSubModeRow::segmentRect(Mode mode) const {
  const qreal top = (height() - segments_[0]->sizeHint().height()) / 2.0;
  qreal x = DS::Layout::headerH + kTrackPad;
  if (mode == Mode::folderMerge) x += segments_[0]->sizeHint().width() + kSegmentGap;
  return {QPointF(x, top), QSizeF(segment(mode)->sizeHint())};
}

QRectF DuplicatesSubModeRow::hintRect() const {
  const QSize size = hint_->sizeHint();
  return {width() - DS::Layout::headerH - size.width(), (height() - size.height()) / 2.0, qreal(size.width()), qreal(size.height())};
}

void DuplicatesSubModeRow::placeButtons() {
  for (const Mode mode : {Mode::exactGroups, Mode::folderMerge}) segment(mode)->setGeometry(segmentRect(mode).toRect());
  hint_->setGeometry(hintRect().toRect());
}

void DuplicatesSubModeRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeButtons();
}

void DuplicatesSubModeRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = Appearance::shared().isDark();
  p.fillRect(rect(), DS::Color::canvas.resolve(dark));
  p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), DS::Color::hairline.resolve(dark));
  const QRectF track = segmentRect(Mode::exactGroups)
                           .united(segmentRect(Mode::folderMerge))
                           .adjusted(-kTrackPad, -kTrackPad, kTrackPad, kTrackPad);
  DSSurface::glassCapsule(std::nullopt, false).paint(p, track);
}
