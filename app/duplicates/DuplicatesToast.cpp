#include "DuplicatesToast.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSDisabledReason.h"
#include "design/DSInk.h"
#include "design/DSPillButton.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

DuplicatesToast::DuplicatesToast(QWidget* parent) : QWidget(parent) {
  text_ = new QLabel(this);
  text_->setFont(DS::Font::system(12, QFont::Medium));
  // A long message wraps inside the page rather than widening the capsule past it.
  text_->setWordWrap(true);
  undo_ = DSPillButton::primary(QStringLiteral("撤销恢复"), this, 24);
  auto* row = new QHBoxLayout(this);
  // 16 for the symbol and its gap on the left; the capsule's padding around everything.
  row->setContentsMargins(16 + 16 + 10, 9, 16, 9);
  row->setSpacing(10);
  row->addWidget(text_);
  row->addWidget(undo_);
  undo_->hide();
  connect(undo_, &QPushButton::clicked, this, &DuplicatesToast::undoRequested);
}

void DuplicatesToast::setMessage(const QString& message, NativeDuplicatesStore::ToastTone tone) {
  text_->setText(message);
  tone_ = tone;
  update();
  DSInk::set(text_, DS::System::label);
  setAccessibleName(message);
  adjustSize();
}

QString DuplicatesToast::message() const { return text_->text(); }

QSize DuplicatesToast::sizeWithin(int maxWidth) const {
  const QMargins m = layout()->contentsMargins();
  const int spacing = layout()->spacing();
  const int undo = undo_->isVisibleTo(this) ? undo_->sizeHint().width() + spacing : 0;
  const int line = text_->fontMetrics().horizontalAdvance(text_->text()) + 2;
  const int textWidth = std::max(1, std::min(line, maxWidth - m.left() - m.right() - undo));
  const int undoHeight = undo > 0 ? undo_->sizeHint().height() : 0;
  const int height = std::max(text_->heightForWidth(textWidth), undoHeight) + m.top() + m.bottom();
  return {textWidth + undo + m.left() + m.right(), height};
}

void DuplicatesToast::setUndo(bool available, bool enabled) {
  undo_->setVisible(available);
  DSDisabledReason::apply(*undo_, enabled ? QString() : QStringLiteral("正在清理，完成后才能撤销"));
  adjustSize();
}

void DuplicatesToast::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF capsule = QRectF(rect()).adjusted(1, 1, -1, -1);
  DSSurface::glassCapsule(std::nullopt, false).paint(p, capsule);
  using Tone = NativeDuplicatesStore::ToastTone;
  const bool dark = Appearance::shared().isDark();
  const QRectF symbol(16, (height() - 16) / 2.0, 16, 16);
  switch (tone_) {
    case Tone::done:
      SymbolRegistry::paint(p, symbol, QStringLiteral("checkmark.circle.fill"), DS::Color::success.resolve(dark));
      break;
    case Tone::failed:
      SymbolRegistry::paint(p, symbol, QStringLiteral("exclamationmark.triangle.fill"), DS::Color::danger.resolve(dark));
      break;
    case Tone::notice:
      SymbolRegistry::paint(p, symbol, QStringLiteral("info.circle.fill"), DS::System::secondaryLabel.resolve(dark));
      break;
  }
}
