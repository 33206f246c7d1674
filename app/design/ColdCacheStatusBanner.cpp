/*
 * Turns plain cache and revision values into a one-row notice, deriving the state, wording and
 * colours from them on demand. setInputs stores the values and pushes them into the label, the
 * button and the visibility, while paintEvent reads the same stored values for the fill, border
 * and sign. The spinner's animation follows both the values and the widget's visibility, so
 * setInputs and the show and hide events all end in updateSpinner.
 */
#include "ColdCacheStatusBanner.h"

#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSPillButton.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"
#include "design/ToneLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSpacerItem>


namespace {
constexpr int kSign = 16;

QFont messageFont() { return DS::Font::system(11.5, QFont::Medium); }
}  // namespace

// Inequality, not age, decides: cached 7 with live 9 is stale, and so is cached 9 with live 7.
// While the live revision is still 0 nothing counts as stale.
bool ColdCacheStatusBanner::isStale(const Inputs& in) {
  return in.cachedRevision && in.liveRevision >= 1 && *in.cachedRevision != in.liveRevision;
}

// The order of the tests is the precedence. Cached 7, live 9 and a running check give Stale, and
// message() then mentions the check in its text; cached 7, live 7 and a failed check give
// Unchecked.
ColdCacheStatusBanner::State ColdCacheStatusBanner::stateFor(const Inputs& in) {
  if (!in.cachedRevision) return State::Hidden;
  if (isStale(in)) return State::Stale;
  if (in.isValidating) return State::Validating;
  return in.checkFailed ? State::Unchecked : State::Hidden;
}

QString ColdCacheStatusBanner::message(const Inputs& in) {
  switch (stateFor(in)) {
    case State::Hidden:
      return {};
    case State::Validating:
      // The optional holds a value here and in the cases below, because stateFor answers Hidden
      // without one.
      return QStringLiteral("正在后台校验修订 #%1 缓存有效性…").arg(*in.cachedRevision);
    case State::Unchecked: {
      QString text = QStringLiteral("当前展示修订 #%1 离线缓存，暂时无法与图库实时核对").arg(*in.cachedRevision);
      if (in.blocksCleanupWhenStale) text += QStringLiteral("；已暂禁基于缓存删除，防误删");
      return text;
    }
    case State::Stale:
      break;
  }
  QString text = QStringLiteral("当前展示修订 #%1 缓存（图库已更新至 #%2），").arg(*in.cachedRevision).arg(in.liveRevision);
  text += in.isValidating ? QStringLiteral("正在后台核对…") : QStringLiteral("请先刷新核对");
  if (in.blocksCleanupWhenStale) text += QStringLiteral("；已暂禁基于旧结果删除，防误删");
  return text;
}

ColdCacheStatusBanner::ColdCacheStatusBanner(QWidget* parent) : QWidget(parent) {
  layout_ = new QHBoxLayout(this);
  layout_->setContentsMargins(14, 7, 14, 7);
  // Box layouts put no spacing next to spacer items, so the 10 between the parts is explicit.
  sign_ = new QSpacerItem(kSign, kSign, QSizePolicy::Fixed, QSizePolicy::Fixed);
  layout_->addItem(sign_);
  layout_->addSpacing(10);
  // The message takes the room the button leaves and wraps in it; a short one leaves the rest
  // empty, the button at the row's end.
  text_ = new ToneLabel(QString(), messageFont(), DS::System::secondaryLabel, this);
  text_->setWordWrap(true);
  text_->setTextFormat(Qt::PlainText);
  text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  layout_->addWidget(text_, 1, Qt::AlignVCenter);
  layout_->addSpacing(10);
  button_ = DSPillButton::secondary(QStringLiteral("立即核对"), this, 24);
  layout_->addWidget(button_, 0, Qt::AlignVCenter);
  connect(button_, &QPushButton::clicked, this, &ColdCacheStatusBanner::refreshRequested);
  // A wrapped message makes the row's height depend on its width, so the policy has to announce
  // that to the parent layout.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAttribute(Qt::WA_TranslucentBackground);

  DSActivitySpinner::configure(spin_);
  connect(&spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  // The default inputs carry no cached revision, so the banner starts hidden.
  setInputs({});
}

void ColdCacheStatusBanner::setInputs(const Inputs& inputs) {
  inputs_ = inputs;
  const QString text = message(inputs_);
  text_->setText(text);
  text_->setTone(isStale(inputs_) ? DS::System::orange : DS::System::secondaryLabel);
  setAccessibleName(text);
  button_->setEnabled(!inputs_.isValidating);
  // Visibility is set before updateSpinner, which reads isVisible(). Under a hidden parent that
  // stays false, and the later show event starts the spinner instead.
  setVisible(state() != State::Hidden);
  updateSpinner();
  updateGeometry();
  update();
}

void ColdCacheStatusBanner::updateSpinner() {
  const bool spinning = isVisible() && inputs_.isValidating;
  if (spinning && spin_.state() != QAbstractAnimation::Running) spin_.start();
  if (!spinning) spin_.stop();
}

void ColdCacheStatusBanner::showEvent(QShowEvent* event) {
  updateSpinner();
  QWidget::showEvent(event);
}

void ColdCacheStatusBanner::hideEvent(QHideEvent* event) {
  updateSpinner();
  QWidget::hideEvent(event);
}

void ColdCacheStatusBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool stale = isStale(inputs_);
  const QColor orange = DS::System::orange.current();
  const QRectF box = rect();
  p.setPen(Qt::NoPen);
  p.setBrush(stale ? ColorMix::faded(orange, 0.09) : DS::Color::subtleFill.current());
  p.drawRoundedRect(box, 10, 10);
  DSSurface::strokeInside(p, box, 10, stale ? ColorMix::faded(orange, 0.3) : DS::Color::hairline.current(), 1);

  // The sign stands level with the message's middle, however many lines it takes.
  QRectF sign(QPointF(), QSizeF(kSign, kSign));
  // The spacer only reserves room in the layout; it supplies the x, and the label supplies the y.
  sign.moveCenter(QPointF(sign_->geometry().center().x() + 0.5, text_->geometry().center().y() + 0.5));
  if (inputs_.isValidating) {
    DSActivitySpinner::paint(p, sign, DS::System::label.current(), spin_.currentValue().toInt());
  } else {
    // The triangle is inset to 14 of the 16 pixels, while the spinner gets the full box.
    SymbolRegistry::paint(p, sign.adjusted(1, 1, -1, -1), QStringLiteral("exclamationmark.triangle.fill"), orange);
  }
}
