#include "volumes/DriveActionToast.h"

#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"
#include "volumes/DrivePaint.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
QFont toastFont() { return DS::Font::system(11.5, QFont::Medium); }
constexpr qreal kMaxTextWidth = 460;
}  // namespace

DriveActionToast::DriveActionToast(QWidget* parent) : QWidget(parent) {
  spinner_ = new DSActivitySpinner(14, DrivePaint::color(DS::System::secondaryLabel), this);
  spinner_->hide();
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DriveActionToast::setMessage(const QString& message, bool busy) {
  message_ = message;
  busy_ = busy;
  spinner_->setVisible(busy);
  resize(sizeHint());
  spinner_->move(19, 2 + (height() - 8 - 14) / 2);
  update();
}

QSize DriveActionToast::sizeHint() const {
  const QFontMetricsF metrics(toastFont());
  const qreal textWidth = std::min(kMaxTextWidth, metrics.horizontalAdvance(message_) + 2);
  const QRectF bounds = metrics.boundingRect(QRectF(0, 0, textWidth, 200), Qt::TextWordWrap, message_);
  const qreal lines = std::min(2.0, std::max(1.0, std::round(bounds.height() / metrics.lineSpacing())));
  return QSize(static_cast<int>(15 + 14 + 9 + textWidth + 15 + 8),
               static_cast<int>(10 + lines * metrics.lineSpacing() + 10 + 8));
}

void DriveActionToast::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF capsule = QRectF(rect()).adjusted(4, 2, -4, -6);
  const DSSurface surface = DSSurface::glassCapsule(std::nullopt, false);
  surface.paint(p, capsule);
  if (!busy_) {
    SymbolRegistry::paint(p, QRectF(capsule.left() + 15, capsule.center().y() - 7, 14, 14),
                          QStringLiteral("checkmark.circle.fill"), DrivePaint::color(DS::System::orange));
  }
  const QRectF text(capsule.left() + 15 + 14 + 9, capsule.top() + 10, capsule.width() - 15 - 14 - 9 - 15,
                    capsule.height() - 20);
  p.setFont(toastFont());
  p.setPen(DrivePaint::color(DS::System::label));
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, message_);
}
