#include "NativeQuickLookHost.h"

#include "design/ToneLabel.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSPillButton.h"
#include "design/DSSurface.h"
#include "gallery/NativeQuickLookVisibility.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {
constexpr QSize kEmptyCard(420, 190);
constexpr int kFadeInMs = 260;
constexpr int kFadeOutMs = 200;

// The card the empty view draws itself on.
class EmptyQuickLookCard : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DSSurface card = DSSurface::card(DS::Radius::card, true);
    card.paint(p, QRectF(rect()).marginsRemoved(card.shadowMargins()));
  }
};
}  // namespace

NativeQuickLookHost::NativeQuickLookHost(QWidget& host, NativeGalleryStore& store,
                                               GalleryPhotoSurfaces& surfaces,
                                               GalleryPhotoSurfaces::QuickLookActions actions)
    : QWidget(&host), host_(host) {
  setObjectName(QStringLiteral("quickLook"));
  setFocusPolicy(Qt::NoFocus);
  if (surfaces.quickLook) {
    GalleryPhotoSurfaces::QuickLookView made = surfaces.quickLook(store, actions);
    view_ = made.widget;
    show_ = std::move(made.show);
  }
  if (view_) {
    view_->setParent(this);
  } else {
    buildEmptyView(actions);
  }
  host_.installEventFilter(this);
  setGeometry(host_.rect());
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
}

NativeQuickLookHost::~NativeQuickLookHost() {
  if (isVisible()) NativeQuickLookVisibility::isPresented = false;
}

void NativeQuickLookHost::buildEmptyView(const GalleryPhotoSurfaces::QuickLookActions& actions) {
  auto* card = new EmptyQuickLookCard(this);
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(30, 26, 30, 24);
  layout->setSpacing(8);
  emptyTitle_ = new ToneLabel(QString(), DS::Font::sectionTitle(), DS::System::label);
  layout->addWidget(emptyTitle_);
  auto* note = new ToneLabel(QStringLiteral("快速查看还没有在本版本中提供。"), DS::Font::body(),
                             DS::System::secondaryLabel);
  note->setWordWrap(true);
  layout->addWidget(note);
  layout->addStretch(1);
  close_ = DSPillButton::secondary(QStringLiteral("关闭"));
  connect(close_, &QPushButton::clicked, this, [close = actions.close] {
    if (close) close();
  });
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(close_);
  layout->addLayout(row);
  view_ = card;
}

void NativeQuickLookHost::showStack(const GalleryStack& stack) {
  if (show_) show_(stack);
  if (emptyTitle_) emptyTitle_->setText(stack.fileName().isEmpty() ? stack.filePath() : stack.fileName());
}

void NativeQuickLookHost::fadeIn(bool animated) {
  leaving_ = false;
  show();
  raise();
  if (animated) {
    animateOpacity(0, 1, kFadeInMs, {});
  } else {
    setGraphicsEffect(nullptr);
  }
}

void NativeQuickLookHost::fadeOut(bool animated) {
  if (leaving_) return;
  leaving_ = true;
  NativeQuickLookVisibility::isPresented = false;
  if (!animated) {
    hide();
    deleteLater();
    return;
  }
  animateOpacity(1, 0, kFadeOutMs, [this] {
    hide();
    deleteLater();
  });
}

void NativeQuickLookHost::animateOpacity(qreal from, qreal to, int durationMs, std::function<void()> done) {
  auto* effect = new QGraphicsOpacityEffect(this);
  effect->setOpacity(from);
  setGraphicsEffect(effect);
  auto* animation = new QPropertyAnimation(effect, "opacity", effect);
  animation->setDuration(durationMs);
  animation->setStartValue(from);
  animation->setEndValue(to);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  connect(animation, &QPropertyAnimation::finished, this, [this, done = std::move(done), effect] {
    // The effect only while moving: it would render the view offscreen on every frame.
    if (graphicsEffect() == effect) setGraphicsEffect(nullptr);
    if (done) done();
  });
  animation->start();
}

void NativeQuickLookHost::placeView() {
  if (!view_) return;
  if (isEmptyView()) {
    const QSize size = kEmptyCard.boundedTo(this->size());
    view_->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
  } else {
    view_->setGeometry(rect());  // the module's view draws its own backdrop
  }
}

bool NativeQuickLookHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &host_ && event->type() == QEvent::Resize) setGeometry(host_.rect());
  return QWidget::eventFilter(watched, event);
}

void NativeQuickLookHost::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!leaving_) NativeQuickLookVisibility::isPresented = true;
}

void NativeQuickLookHost::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  NativeQuickLookVisibility::isPresented = false;
}

void NativeQuickLookHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeView();
}

void NativeQuickLookHost::paintEvent(QPaintEvent*) {
  if (!isEmptyView()) return;
  QPainter p(this);
  QColor dim = Appearance::shared().isDark() ? QColor(0, 0, 0) : QColor(20, 20, 24);
  dim.setAlphaF(Appearance::shared().isDark() ? 0.62 : 0.42);
  p.fillRect(rect(), dim);
}
