/*
 * Lays out a centred page with a symbol, a title, the reason for the failure and three buttons.
 * The reason is fixed at construction, and the buttons call the engine directly; the view does not
 * change itself on a click.
 */
#include "NativeFailureView.h"

#include "design/ToneLabel.h"

#include "core/NativeEngine.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSPillButton.h"
#include "design/SymbolRegistry.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The warning symbol in the accent colour.
class FailureSymbol : public QWidget {
 public:
  FailureSymbol() {
    setFixedSize(36, 36);
    // The accent colour is read while painting, so a repaint is all that an appearance change
    // needs.
    connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 3 on each side leaves a 30 by 30 square for the symbol.
    SymbolRegistry::paint(p, QRectF(rect()).adjusted(3, 3, -3, -3), QStringLiteral("exclamationmark.triangle"),
                          DS::Color::accent.current());
  }
};

}  // namespace

// The label and buttons start without a parent; adding them to the layouts makes them children of
// this view, which then deletes them.
NativeFailureView::NativeFailureView(NativeEngine& engine, const QString& message, QWidget* parent)
    : QWidget(parent),
      message_(new ToneLabel(message, DS::Font::caption(), DS::System::secondaryLabel)),
      retry_(DSPillButton::primary(QStringLiteral("重试"))),
      log_(DSPillButton::secondary(QStringLiteral("查看日志"))),
      diagnostics_(DSPillButton::secondary(QStringLiteral("导出诊断…"))) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(14);
  // This stretch and the one at the end share the spare height, which keeps the content centred
  // vertically.
  layout->addStretch(1);
  layout->addWidget(new FailureSymbol, 0, Qt::AlignHCenter);
  auto* title = new ToneLabel(QStringLiteral("照片引擎没有启动"), DS::Font::sectionTitle(), DS::System::label);
  layout->addWidget(title, 0, Qt::AlignHCenter);
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  message_->setMaximumWidth(440);
  // Lets the user select the reason and copy it.
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A row of its own: an aligned item in a column gets its size hint, not the height its
  // wrapped lines need, and would cut off the end of a long reason.
  auto* messageRow = new QHBoxLayout;
  messageRow->addStretch(1);
  // The shares are 1:4:1. Leaving margins and spacing aside, a width of 600 gives the message 400;
  // from 660 on it stays at its maximum of 440 and the sides take the rest.
  messageRow->addWidget(message_, 4);
  messageRow->addStretch(1);
  layout->addLayout(messageRow);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addStretch(1);
  for (QPushButton* b : {retry_, log_, diagnostics_}) buttons->addWidget(b);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  layout->addStretch(1);

  // The engine is the receiver, so Qt drops these connections when either the engine or the button
  // is destroyed.
  connect(retry_, &QPushButton::clicked, &engine, &NativeEngine::retry);
  connect(log_, &QPushButton::clicked, &engine, &NativeEngine::revealServerLog);
  connect(diagnostics_, &QPushButton::clicked, &engine, &NativeEngine::exportStartupDiagnostics);
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
}

QString NativeFailureView::message() const { return message_->text(); }

void NativeFailureView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Fills the whole view first; the child widgets are painted over it.
  p.fillRect(rect(), DS::Color::canvas.current());
}
