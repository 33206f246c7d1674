/*
 * Builds the bar's controls once, sends their signals on to the view and its session, and shows
 * the state read back from them. The click handlers change that state and not the controls, so
 * refresh has to run after a change, and once after construction to fill in the kept count and the
 * Trash title. refresh ends in arrange, which resizeEvent also calls; it measures the groups of
 * widgets, picks an arrangement and sets the geometries by hand, without a QLayout. The hidden
 * flags link the two steps: refresh sets them, and the group lists leave hidden widgets out of
 * both measuring and placing.
 */
#include "BurstProToolbar.h"

#include "BurstProCullingSession.h"
#include "BurstProCullingView.h"
#include "BurstProGroupChip.h"
#include "BurstProLabels.h"
#include "NativeBurstsStore.h"

#include "design/DS.h"
#include "design/DSFocusRing.h"
#include "design/DSPillButton.h"
#include "design/DSSegmentedControl.h"
#include "design/DSSwitch.h"
#include "gallery/NextStepHandoffMenu.h"

#include <QLabel>
#include <QPainter>

namespace {

// With these values one row gives a bar 8 + 28 + 8 = 44 high, and two rows give 8 + 28 + 6 + 28 +
// 8 = 78.
constexpr int kSpacing = 8;
constexpr int kPadH = 16;
constexpr int kPadV = 8;
constexpr int kRowHeight = 28;
constexpr int kRowGap = 6;

DSPillButton* assist(const QString& title, const QString& symbol, const QString& tip, QWidget* parent) {
  auto* b = DSPillButton::scroll(title, parent, 26);
  b->setSymbol(symbol);
  b->setToolTip(tip);
  return b;
}

}  // namespace

BurstProToolbar::BurstProToolbar(BurstProCullingView& view, QWidget* parent) : QWidget(parent), view_(view) {
  BurstProCullingSession& session = view.session();
  chip_ = new BurstProGroupChip(this);
  connect(chip_, &BurstProGroupChip::stepRequested, this, [this](int step) { view_.switchGroup(step); });

  backupBadge_ = BurstProLabels::make(DS::Font::system(9.5, QFont::Medium), DS::System::secondaryLabel, this);
  backupBadge_->setContentsMargins(7, 3, 7, 3);
  // The colours go into the style sheet as text, so the sheet has to be built again when they
  // change. HexArgb keeps their alpha, which a plain name() would drop.
  BurstProLabels::follow(backupBadge_, [this] {
    backupBadge_->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 9px; color: %2; }")
                                    .arg(DS::Color::subtleFill.current().name(QColor::HexArgb),
                                         DS::System::secondaryLabel.current().name(QColor::HexArgb)));
  });

  // Each layout travels as an int inside a QVariant. The title callback and the selection handler
  // cast it back, and refresh must select with the same int form for the values to match.
  QVariantList layouts;
  for (auto mode : BurstProLayoutModes::allCases()) layouts << QVariant::fromValue(int(mode));
  layoutSwitch_ = new DSSegmentedControl(
      layouts, [](const QVariant& v) { return BurstProLayoutModes::title(BurstProLayoutMode(v.toInt())); }, this);
  layoutSwitch_->setControlHeight(28);
  layoutSwitch_->setEqualWidth(false);
  layoutSwitch_->setAccentSelection(true);
  layoutSwitch_->setAccessibilityLabel(QStringLiteral("专业对比布局"));
  // A layout is set together with a group, so a selection made while no group is active changes
  // nothing in the session.
  connect(layoutSwitch_, &DSSegmentedControl::selectionChanged, this, [this](const QVariant& v) {
    if (const auto* group = view_.activeGroup()) view_.session().setLayout(BurstProLayoutMode(v.toInt()), *group);
  });

  zoomButton_ = DSPillButton::scroll(QStringLiteral("1:1 细节"), this, 26);
  zoomButton_->setToolTip(QStringLiteral("切换适合窗口与真实 1:1 像素细节（Z）"));
  // The sizes and the backing scale are read at the click, because the one-to-one zoom depends on
  // the current pane and screen.
  connect(zoomButton_, &QPushButton::clicked, this, [this] {
    view_.session().toggleFitAndOneToOne(view_.referencePixelSize(), view_.comparePaneSize(), view_.activeBackingScale());
  });
  zoomReadout_ = BurstProLabels::make(DS::Font::system(10, QFont::DemiBold, DS::Font::Design::Monospaced), DS::System::secondaryLabel, this);

  autoAdvance_ = new DSSwitch(QStringLiteral("标记后下一张"), this);
  autoAdvance_->setFont(DS::Font::system(10.5, QFont::Medium));
  autoAdvance_->setToolTip(QStringLiteral("勾选或取消保留后自动跳到下一张候选"));
  connect(autoAdvance_, &DSSwitch::toggled, &session, &BurstProCullingSession::setAutoAdvanceAfterMark);

  pairButton_ = assist(QStringLiteral("检测配对…"), QStringLiteral("camera.filters"),
                       QStringLiteral("正在后台检测同目录配对 RAW/JPEG…"), this);
  // Flips the session's value and not a state of the button, so the session stays the single
  // source; refresh then sets the active look. The two assist buttons below work the same way.
  connect(pairButton_, &QPushButton::clicked, this,
          [this] { view_.session().setPreferPairedRAW(!view_.session().preferPairedRAW()); });
  exposureButton_ = assist(QStringLiteral("曝光辅助"), QStringLiteral("chart.bar.xaxis"),
                           QStringLiteral("显示基于渲染预览图的亮度分布与裁切参考（非 RAW 原始传感器直方图）"), this);
  connect(exposureButton_, &QPushButton::clicked, this, [this] {
    view_.session().setShowPreviewExposureAssist(!view_.session().showPreviewExposureAssist());
  });
  portraitButton_ = assist(QStringLiteral("人像辅助"), QStringLiteral("faceid"),
                           QStringLiteral("使用本地人脸关键点模型辅助定位人脸/眼睛与抓拍质量参考（不自动删图）"), this);
  connect(portraitButton_, &QPushButton::clicked, this, [this] {
    view_.session().setShowPortraitVisionAssist(!view_.session().showPortraitVisionAssist());
  });
  undoButton_ = assist(QStringLiteral("撤销"), QStringLiteral("arrow.uturn.backward"),
                       QStringLiteral("撤销最近一次选片决定（Ctrl+Z）"), this);
  connect(undoButton_, &QPushButton::clicked, this, [this] {
    if (const auto* group = view_.activeGroup()) view_.session().undo(*group);
  });

  keptReadout_ = BurstProLabels::make(DS::Font::system(10.5, QFont::DemiBold, DS::Font::Design::Monospaced), DS::Color::accent, this);
  // Takes a callback instead of a list, so the kept paths are read from the view when it runs and
  // not fixed at construction.
  handoff_ = new NextStepHandoffMenu(HandoffSource::burstKeptSet, QStringLiteral("连拍精挑保留"),
                                     [this] { return view_.keptPathList(); }, true, this, 26);
  // Starts without a title because the wording depends on the kept count; refresh sets it.
  trashButton_ = DSPillButton::primary(QString(), this, 27);
  trashButton_->setSymbol(QStringLiteral("trash"));
  // Only passes the request on. Without an active group or a handler in onRequestTrash the click
  // does nothing.
  connect(trashButton_, &QPushButton::clicked, this, [this] {
    if (const auto* group = view_.activeGroup(); group && view_.onRequestTrash) view_.onRequestTrash(*group);
  });

  DSFocusRing::tabOnlyControls(this);
}

// Below 0.995 two decimals are shown, from there on one: 0.5 reads 0.50×, 0.994 reads 0.99× and
// 0.996 reads 1.0×. The limit is where two decimals would round up to 1.00 anyway.
QString BurstProToolbar::zoomReadoutText(double zoomScale) {
  return zoomScale < 0.995 ? QString::number(zoomScale, 'f', 2) + QChar(0x00D7)
                           : QString::number(zoomScale, 'f', 1) + QChar(0x00D7);
}

void BurstProToolbar::refresh() {
  const BurstSequenceGroup* group = view_.activeGroup();
  // Without a group the controls keep what they last showed, and nothing is arranged again.
  if (!group) return;
  BurstProCullingSession& session = view_.session();
  const NativeBurstsStore& store = view_.store();
  const int frames = int(group->frames.size());
  const int kept = view_.keptCount();
  const int trash = frames - kept;

  chip_->setInputs(view_.activeGroupIndex(), int(store.groups().size()), frames, group->camera());

  const auto backup = group->backupCopiesBadgeText();
  backupBadge_->setText(backup.value_or(QString()));
  backupBadge_->setVisible(backup.has_value());
  backupBadge_->adjustSize();

  layoutSwitch_->setSelection(QVariant::fromValue(int(session.layoutMode())));
  const bool compare = session.layoutMode() == BurstProLayoutMode::compare;
  zoomButton_->setVisible(compare);
  zoomReadout_->setVisible(compare);
  const auto& viewport = session.viewport();
  QString zoomTitle;
  // The title names what the next click does: away from fit it offers fit. In fit mode it depends
  // on the decoded image, the candidate's before the reference's, and says whether one-to-one
  // would show original or preview pixels. With neither decoded, the general title stands.
  if (!viewport.isFitMode()) {
    zoomTitle = QStringLiteral("适合窗口");
  } else if (const auto& shown = view_.candDecoded() ? view_.candDecoded() : view_.refDecoded()) {
    zoomTitle = shown->isOriginalFullResolution ? QStringLiteral("原片 1:1") : QStringLiteral("预览 100%");
  } else {
    zoomTitle = QStringLiteral("1:1 细节");
  }
  zoomButton_->setText(zoomTitle);
  zoomButton_->setActive(!viewport.isFitMode());
  zoomReadout_->setText(zoomReadoutText(viewport.zoomScale));

  {
    // Without the blocker, showing the session's value would emit toggled and call the session's
    // setter from inside a refresh. The braces end the block right after the update.
    const QSignalBlocker block(autoAdvance_);
    autoAdvance_->setChecked(session.autoAdvanceAfterMark());
  }
  // An empty result is shown as detection still running, and differs from a pair that is known but
  // has no readable files. The button is disabled in both cases.
  const auto pair = view_.focusedPair();
  if (!pair) {
    pairButton_->setText(QStringLiteral("检测配对…"));
    pairButton_->setToolTip(QStringLiteral("正在后台检测同目录配对 RAW/JPEG…"));
  } else {
    pairButton_->setText(pair->activeFormatLabel(session.preferPairedRAW()));
    pairButton_->setToolTip(pair->hasReadablePair()
                                ? QStringLiteral("在同目录可读配对 RAW 与 JPEG 间切换预览（仅改预览，不改保留与清理范围）")
                                : QStringLiteral("当前照片在同目录没有可读的配对 RAW/JPEG 文件"));
  }
  pairButton_->setEnabled(pair && pair->hasReadablePair());
  // The preference alone is not enough: with RAW preferred, a frame without a readable pair still
  // shows the button inactive.
  pairButton_->setActive(pair && pair->hasReadablePair() && session.preferPairedRAW());
  exposureButton_->setActive(session.showPreviewExposureAssist());
  portraitButton_->setActive(session.showPortraitVisionAssist());
  undoButton_->setEnabled(session.canUndo());

  keptReadout_->setText(QStringLiteral("保留 %1/%2").arg(kept).arg(frames));
  BurstProLabels::setColor(keptReadout_, kept == 0 ? DS::Color::accent : DS::Color::success);
  handoff_->setCount(kept);
  // With 8 frames and 3 kept the title counts 5; with none kept it names the whole group; with all
  // 8 kept nothing is left to clear and the button is hidden, which also frees its width in
  // arrange.
  trashButton_->setVisible(trash >= 1);
  trashButton_->setText(kept > 0 ? QStringLiteral("清理其余 %1 张…").arg(trash) : QStringLiteral("清理整组…"));
  // Clearing waits until the store is neither loading nor cleaning and no longer shows a stale
  // cache, as the group on screen may not be current until then.
  trashButton_->setEnabled(!store.isLoading() && !store.isCleaning() && !store.isShowingStaleCache());

  for (QWidget* w : {static_cast<QWidget*>(zoomReadout_), static_cast<QWidget*>(keptReadout_),
                     static_cast<QWidget*>(autoAdvance_)}) {
    w->adjustSize();
  }
  // Must come last: the texts and hidden flags set above decide the widths that arrange measures.
  arrange();
}

// isHidden reads the widget's own flag, while isVisible would also be false whenever the toolbar
// itself is not on screen. The readout needs no check of its own because refresh shows and hides
// it with the zoom button.
QList<QWidget*> BurstProToolbar::layoutAndZoom() const {
  QList<QWidget*> out;
  if (!backupBadge_->isHidden()) out << backupBadge_;
  out << layoutSwitch_;
  if (!zoomButton_->isHidden()) out << zoomButton_ << zoomReadout_;
  return out;
}

QList<QWidget*> BurstProToolbar::assists() const {
  return {autoAdvance_, pairButton_, exposureButton_, portraitButton_, undoButton_};
}

QList<QWidget*> BurstProToolbar::keptAndTrash() const {
  QList<QWidget*> out{keptReadout_, handoff_};
  if (!trashButton_->isHidden()) out << trashButton_;
  return out;
}

// Three widgets of 50, 60 and 70 take 180 + 2 × 8 = 196; an empty list gives 0 and not a negative
// gap.
int BurstProToolbar::rowWidth(const QList<QWidget*>& widgets) {
  int w = 0;
  for (QWidget* widget : widgets) w += widget->sizeHint().width();
  return w + kSpacing * std::max(0, int(widgets.size()) - 1);
}

int BurstProToolbar::oneRowWidth(bool withCamera) const {
  // Margins and gaps add 32 + 38 = 70 to the widgets. The 8 + 6 + 8 in the middle is the least
  // space between the left and the right cluster. A change to the placing in arrange has to be
  // matched here.
  return kPadH * 2 + chip_->idealWidth(withCamera) + kSpacing + rowWidth(layoutAndZoom()) + kSpacing + 6 + kSpacing +
         rowWidth(assists()) + kSpacing + rowWidth(keptAndTrash());
}

QSize BurstProToolbar::sizeHint() const {
  // The height follows the arrangement, but the width stays that of the full single row, so the
  // bar keeps asking for the room to return to it.
  const int rows = arrangement_ == Arrangement::C ? 2 : 1;
  return {oneRowWidth(true), kPadV * 2 + rows * kRowHeight + (rows - 1) * kRowGap};
}

void BurstProToolbar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void BurstProToolbar::arrange() {
  const int w = width();
  // Tried from widest to narrowest. The height plays no part, so the resize that setFixedHeight
  // causes below runs arrange again with the same width and settles.
  const Arrangement chosen = oneRowWidth(true) <= w ? Arrangement::A : oneRowWidth(false) <= w ? Arrangement::B : Arrangement::C;
  if (chosen != arrangement_) {
    arrangement_ = chosen;
    // sizeHint depends on the arrangement, so a parent layout has to be told to ask again.
    updateGeometry();
  }
  // Set before placing, which reads the chip's sizeHint. Two rows bring the camera back, since the
  // assists have left the first row.
  chip_->setShowsCamera(arrangement_ != Arrangement::B);
  const int rows = arrangement_ == Arrangement::C ? 2 : 1;
  setFixedHeight(kPadV * 2 + rows * kRowHeight + (rows - 1) * kRowGap);

  const auto placeLeft = [](const QList<QWidget*>& widgets, int x, int y) {
    for (QWidget* widget : widgets) {
      const QSize s = widget->sizeHint();
      // Centres the widget in its row: one 26 high sits 1 pixel below the row's top.
      widget->setGeometry(x, y + (kRowHeight - s.height()) / 2, s.width(), s.height());
      x += s.width() + kSpacing;
    }
    return x;
  };
  const auto placeRight = [](const QList<QWidget*>& widgets, int right, int y) {
    // Walks backwards from the right edge, so the last widget ends flush with it while the list
    // still reads left to right.
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
      const QSize s = (*it)->sizeHint();
      right -= s.width();
      (*it)->setGeometry(right, y + (kRowHeight - s.height()) / 2, s.width(), s.height());
      right -= kSpacing;
    }
  };
  QList<QWidget*> left{chip_};
  left << layoutAndZoom();
  placeLeft(left, kPadH, kPadV);
  if (arrangement_ == Arrangement::C) {
    placeRight(keptAndTrash(), w - kPadH, kPadV);
    placeLeft(assists(), kPadH, kPadV + kRowHeight + kRowGap);
  } else {
    QList<QWidget*> right = assists();
    right << keptAndTrash();
    placeRight(right, w - kPadH, kPadV);
  }
}

void BurstProToolbar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), DS::Color::barSurface.current());
}
