#include "CullSpinnerTick.h"

#include "design/DSActivitySpinner.h"

CullSpinnerTick::CullSpinnerTick(QWidget* owner, std::function<void()> repaint)
    : owner_(owner), repaint_(std::move(repaint)) {
  DSActivitySpinner::configure(spin_);
  QObject::connect(&spin_, &QVariantAnimation::valueChanged, owner, [this] {
    // A hidden view draws nothing; its next paint starts the clock again if it must.
    if (!owner_ || !owner_->isVisible()) {
      spin_.stop();
      return;
    }
    if (repaint_) {
      repaint_();
    } else {
      owner_->update();
    }
  });
}

void CullSpinnerTick::keep(bool spinning) {
  if (spinning && !isRunning()) {
    spin_.start();
  } else if (!spinning && isRunning()) {
    spin_.stop();
  }
}

int CullSpinnerTick::lead() const { return spin_.currentValue().toInt(); }
