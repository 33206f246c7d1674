#include "DuplicatesSubModeRow.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal kSegmentHeight = 28;
constexpr qreal kTrackPad = 3;
constexpr qreal kSegmentGap = 4;
constexpr qreal kHintHeight = 27;

QFont titleFont(bool current) { return DS::Font::system(11.5, current ? QFont::DemiBold : QFont::Medium); }
QFont countFont() { return DS::Font::system(10, QFont::DemiBold, DS::Font::Design::Monospaced); }
QFont hintFont() { return DS::Font::system(11, QFont::Medium); }

QString titleOf(DuplicatesSubModeRow::Mode mode) {
  return mode == DuplicatesSubModeRow::Mode::exactGroups ? DuplicatesSubModeRow::kExactGroupsTitle
                                                         : DuplicatesSubModeRow::kFolderMergeTitle;
}
QString iconOf(DuplicatesSubModeRow::Mode mode) {
  return mode == DuplicatesSubModeRow::Mode::exactGroups ? QStringLiteral("square.on.square") : QStringLiteral("folder.fill.badge.plus");
}

}  // namespace

DuplicatesSubModeRow::DuplicatesSubModeRow(QWidget* parent) : QWidget(parent) {
  setFixedHeight(44);
  updateAccessibleName();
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
  updateAccessibleName();
  update();
}

void DuplicatesSubModeRow::setMode(Mode mode) {
  if (mode_ == mode) return;
  mode_ = mode;
  updateAccessibleName();
  update();
}

QString DuplicatesSubModeRow::hintText() const {
  return QStringLiteral("发现 %1 对高度相似文件夹，点击整夹智能合并").arg(counts_[1]);
}

void DuplicatesSubModeRow::updateAccessibleName() {
  const qint64 count = counts_[mode_ == Mode::exactGroups ? 0 : 1];
  setAccessibleName(count >= 1 ? QStringLiteral("%1 %2").arg(titleOf(mode_)).arg(count) : titleOf(mode_));
}

qreal DuplicatesSubModeRow::segmentWidth(Mode mode) const {
  const qint64 count = counts_[mode == Mode::exactGroups ? 0 : 1];
  const qreal title = QFontMetricsF(titleFont(mode == mode_)).horizontalAdvance(titleOf(mode));
  const qreal badge = count >= 1 ? 5 + QFontMetricsF(countFont()).horizontalAdvance(QString::number(count)) + 12 : 0;
  return 12 + 11 + 5 + title + badge + 12;
}

QRectF DuplicatesSubModeRow::segmentRect(Mode mode) const {
  const qreal top = (height() - kSegmentHeight) / 2.0;
  qreal x = DS::Layout::headerH + kTrackPad;
  if (mode == Mode::folderMerge) x += segmentWidth(Mode::exactGroups) + kSegmentGap;
  return {x, top, segmentWidth(mode), kSegmentHeight};
}

QRectF DuplicatesSubModeRow::hintRect() const {
  const qreal textWidth = QFontMetricsF(hintFont()).horizontalAdvance(hintText());
  const qreal w = 11 + 11 + 5 + textWidth + 5 + 9 + 11;
  return {width() - DS::Layout::headerH - w, (height() - kHintHeight) / 2.0, w, kHintHeight};
}

void DuplicatesSubModeRow::mousePressEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  for (const Mode mode : {Mode::exactGroups, Mode::folderMerge}) {
    if (segmentRect(mode).contains(at)) {
      emit modePicked(mode);
      return;
    }
  }
  if (showsHint() && hintRect().contains(at)) emit hintClicked();
}

void DuplicatesSubModeRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = Appearance::shared().isDark();
  p.fillRect(rect(), DS::Color::canvas.resolve(dark));
  p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), DS::Color::hairline.resolve(dark));

  const QRectF first = segmentRect(Mode::exactGroups);
  const QRectF last = segmentRect(Mode::folderMerge);
  const QRectF track = first.united(last).adjusted(-kTrackPad, -kTrackPad, kTrackPad, kTrackPad);
  DSSurface::glassCapsule(std::nullopt, false).paint(p, track);

  const QColor accent = DS::Color::accent.resolve(dark);
  const QColor secondary = DS::System::secondaryLabel.resolve(dark);
  for (const Mode mode : {Mode::exactGroups, Mode::folderMerge}) {
    const bool current = mode == mode_;
    const QRectF segment = segmentRect(mode);
    if (current) {
      QPainterPath capsule;
      capsule.addRoundedRect(segment, segment.height() / 2, segment.height() / 2);
      p.fillPath(capsule, DS::Color::cardFill.resolve(dark));
      DSSurface::strokeInside(p, segment, segment.height() / 2, DS::Color::accentBorder.resolve(dark), 0.7);
    }
    const QColor fg = current ? accent : secondary;
    qreal x = segment.left() + 12;
    SymbolRegistry::paint(p, QRectF(x, segment.center().y() - 5.5, 11, 11), iconOf(mode), fg);
    x += 11 + 5;
    const QFont font = titleFont(current);
    const qreal titleWidth = QFontMetricsF(font).horizontalAdvance(titleOf(mode));
    p.setFont(font);
    p.setPen(fg);
    p.drawText(QRectF(x, segment.top(), titleWidth + 1, segment.height()), Qt::AlignLeft | Qt::AlignVCenter, titleOf(mode));
    x += titleWidth + 5;
    const qint64 count = counts_[mode == Mode::exactGroups ? 0 : 1];
    if (count >= 1) {
      const QString text = QString::number(count);
      const QRectF badge(x, segment.center().y() - 8, QFontMetricsF(countFont()).horizontalAdvance(text) + 12, 16);
      QPainterPath pill;
      pill.addRoundedRect(badge, 8, 8);
      QColor fill = current ? accent : DS::System::label.resolve(dark);
      fill.setAlphaF(current ? 0.16f : 0.06f);
      p.fillPath(pill, fill);
      p.setFont(countFont());
      p.drawText(badge, Qt::AlignCenter, text);
    }
  }

  if (showsHint()) {
    const QRectF hint = hintRect();
    QPainterPath capsule;
    capsule.addRoundedRect(hint, hint.height() / 2, hint.height() / 2);
    p.fillPath(capsule, DS::Color::accentSoft.resolve(dark));
    DSSurface::strokeInside(p, hint, hint.height() / 2, DS::Color::accentBorder.resolve(dark), 0.65);
    qreal x = hint.left() + 11;
    SymbolRegistry::paint(p, QRectF(x, hint.center().y() - 5.5, 11, 11), QStringLiteral("folder.fill.badge.plus"), accent);
    x += 11 + 5;
    p.setFont(hintFont());
    p.setPen(accent);
    const qreal textWidth = QFontMetricsF(hintFont()).horizontalAdvance(hintText());
    p.drawText(QRectF(x, hint.top(), textWidth + 1, hint.height()), Qt::AlignLeft | Qt::AlignVCenter, hintText());
    x += textWidth + 5;
    SymbolRegistry::paint(p, QRectF(x, hint.center().y() - 4.5, 9, 9), QStringLiteral("chevron.right"), accent);
  }
}
