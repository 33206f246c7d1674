/*
 * Paints a capsule-shaped toolbar button from the task store's state and keeps one popover window
 * in step with the store's flag. A click only flips that flag; the window is opened or closed when
 * the store emits changed and sync() runs, so other code that sets the flag moves the popover in
 * the same way. sync() also drives the spinner, the accessible name and the size.
 */
#include "NativeTaskCenterButton.h"

#include "HistoryPaint.h"
#include "NativeTaskCenterPopover.h"
#include "NativeTaskCenterStore.h"

#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/SymbolRegistry.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal kHeight = 26;
constexpr qreal kGlyph = 14;
QFont labelFont(bool running) { return DS::Font::system(11.5, running ? QFont::DemiBold : QFont::Medium); }
}  // namespace

NativeTaskCenterButton::NativeTaskCenterButton(NativeTaskCenterStore& store, std::function<void(NativeTab)> onJumpTab,
                                               std::function<void()> onOpenHistory, QWidget* parent)
    : QToolButton(parent), store_(store), onJumpTab_(std::move(onJumpTab)), onOpenHistory_(std::move(onOpenHistory)) {
  setFocusPolicy(Qt::NoFocus);
  setToolTip(QStringLiteral("查看扫描、核对、导入、改时间、合并与画册导出任务中心"));
  DSActivitySpinner::configure(spin_);
  connect(&spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  connect(this, &QToolButton::clicked, this, [this] { store_.setPopoverOpen(!store_.isPopoverPresented()); });
  connect(&store_, &NativeTaskCenterStore::changed, this, &NativeTaskCenterButton::sync);
  sync();
}

QString NativeTaskCenterButton::labelText() const {
  const int running = store_.runningCount();
  return running >= 1 ? QStringLiteral("任务 · %1").arg(running) : QStringLiteral("任务");
}

// Running jobs win over a recent failure: with one of each, the spinner shows. paintEvent()
// compares these exact strings.
QString NativeTaskCenterButton::glyph() const {
  if (store_.runningCount() >= 1) return QStringLiteral("spinner");
  return store_.hasRecentFailure() ? QStringLiteral("failure") : QStringLiteral("checklist");
}

QSize NativeTaskCenterButton::sizeHint() const {
  // Measures with the heavier running font even when idle, so the label fits in both weights. The
  // 10 before the glyph and the 5 after it match paintEvent(). A text 40.3 wide gives 79.3,
  // rounded up to 80 so that nothing is cut.
  const qreal w = 10 + kGlyph + 5 + HistoryPaint::textWidth(labelText(), labelFont(true)) + 10;
  return QSize(static_cast<int>(std::ceil(w)), 30);
}

void NativeTaskCenterButton::sync() {
  // Assistive technology reads what the label shows.
  setAccessibleName(labelText());
  const bool running = store_.runningCount() >= 1;
  if (running && spin_.state() != QAbstractAnimation::Running) spin_.start();
  // Each animation step asks for a repaint, so the spinner is stopped as soon as no job runs.
  if (!running) spin_.stop();
  // The size hint depends on the label, which grows from "任务" to "任务 · 2", so the layout has to
  // ask again.
  updateGeometry();
  followPopover();
  update();
}

// Runs on every store change, so it acts only when flag and window disagree. The window deletes
// itself on close, which clears the QPointer and lets the next opening build a new one.
void NativeTaskCenterButton::followPopover() {
  if (store_.isPopoverPresented() && !popover_) {
    popover_ = new NativeTaskCenterPopover(store_, onJumpTab_, onOpenHistory_, this);
    popover_->setAttribute(Qt::WA_DeleteOnClose);
    // The size must be settled before the position, which centres the popover under the button:
    // widths 80 and 430 give an offset of 40 - 215 = -175.
    popover_->adjustSize();
    const QPoint below = mapToGlobal(QPoint(width() / 2 - popover_->width() / 2, height() + 4));
    popover_->move(below);
    popover_->show();
  } else if (!store_.isPopoverPresented() && popover_) {
    popover_->close();
  }
}

void NativeTaskCenterButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Centres a capsule 26 high: a button 30 high loses 2 at the top and 2 at the bottom. The half
  // pixel at each side leaves room for the outline.
  const QRectF capsule = QRectF(rect()).adjusted(0.5, (height() - kHeight) / 2, -0.5, -(height() - kHeight) / 2);
  if (hovered_ || isDown() || store_.isPopoverPresented()) {
    QPainterPath path;
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    p.fillPath(path, HistoryPaint::color(DS::Color::subtleFill));
    p.setPen(QPen(HistoryPaint::color(DS::Color::hairline), 1));
    p.drawPath(path);
  }
  const QColor ink = HistoryPaint::color(DS::System::label);
  const QRectF glyphRect(10, capsule.center().y() - kGlyph / 2, kGlyph, kGlyph);
  const QString g = glyph();
  if (g == QLatin1String("spinner")) {
    DSActivitySpinner::paint(p, glyphRect, ink, spin_.currentValue().toInt());
  } else if (g == QLatin1String("failure")) {
    SymbolRegistry::paint(p, glyphRect, QStringLiteral("exclamationmark.circle.fill"), HistoryPaint::color(DS::Color::danger));
  } else {
    SymbolRegistry::paint(p, glyphRect, QStringLiteral("checklist"), ink);
  }
  HistoryPaint::text(p, QPointF(glyphRect.right() + 5, capsule.center().y()), labelText(),
                     labelFont(store_.runningCount() >= 1), ink, width());
}

// paintEvent() reads hovered_ to decide on the capsule, so both hover handlers request a repaint
// after changing it.
void NativeTaskCenterButton::enterEvent(QEnterEvent* event) {
  QToolButton::enterEvent(event);
  hovered_ = true;
  update();
}

void NativeTaskCenterButton::leaveEvent(QEvent* event) {
  QToolButton::leaveEvent(event);
  hovered_ = false;
  update();
}
