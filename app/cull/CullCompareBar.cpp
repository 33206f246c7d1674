#include "CullCompareBar.h"

#include "CullDecisionButtons.h"
#include "CullPainting.h"
#include "CullStarRow.h"
#include "CullShortcutSettings.h"
#include "CullSignalDisplays.h"
#include "NativeCullStore.h"

#include "design/Appearance.h"
#include "design/DS.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>


CullCompareBar::CullCompareBar(NativeCullStore& store, CullShortcutSettings& shortcuts, QWidget* parent)
    : QWidget(parent), store_(&store) {
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  setFixedHeight(kHeight);
  decisions_ = new CullDecisionButtons(store, shortcuts, this);
  stars_ = new CullStarRow(store, shortcuts, this);
  for (auto signal : {&NativeCullStore::currentChanged, &NativeCullStore::selectedGroupIDChanged,
                      &NativeCullStore::currentPhotoPathChanged}) {
    // The name block's width follows the photo.
    connect(&store, signal, this, [this] {
      resizeEvent(nullptr);
      update();
    });
  }
  connect(&shortcuts, &CullShortcutSettings::keysChanged, this, qOverload<>(&QWidget::update));
  connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

qreal CullCompareBar::nameWidth() const {
  const CullPhoto* photo = store_ ? store_->currentPhoto() : nullptr;
  if (!photo) return 0;
  const qreal w = std::max(cullpaint::textWidth(DS::Font::system(10.5, QFont::DemiBold), photo->fileName),
                           cullpaint::textWidth(DS::Font::system(9), QStringLiteral("当前审片 · ") + photo->captureText()));
  return std::clamp(w + 2, 140.0, 240.0);
}

qreal CullCompareBar::hintWidth() const {
  return cullpaint::textWidth(DS::Font::system(8.5, QFont::Normal, DS::Font::Design::Monospaced),
                              QStringLiteral("C 返回")) + 2;
}

QRectF CullCompareBar::backRect() const {
  const qreal w = cullpaint::textWidth(DS::Font::system(10.5, QFont::Medium), QStringLiteral("返回单张")) + 14 + 4 + 16;
  return QRectF(width() - 16 - hintWidth() - 12 - w, height() / 2.0 - 11, w, 22);
}

void CullCompareBar::resizeEvent(QResizeEvent*) {
  qreal x = 16;
  if (const qreal name = nameWidth(); name > 0) x += name + 12;
  x += 1 + 12;
  const qreal room = backRect().left() - 12 - x;
  const qreal stars = std::min<qreal>(240, std::max<qreal>(room - 150 - 12, 160));
  const qreal buttons = std::clamp(room - stars - 12, 120.0, 300.0);
  decisions_->setGeometry(QRectF(x, 4, buttons, height() - 8).toRect());
  stars_->setGeometry(QRectF(x + buttons + 12, height() / 2.0 - 12, stars, 24).toRect());
}

void CullCompareBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = Appearance::shared().isDark();
  hits_.clear();
  p.fillRect(rect(), DS::Color::barSurface.resolve(dark));
  p.fillRect(QRectF(0, 0, width(), 1), DS::Color::hairline.resolve(dark));
  const qreal cy = height() / 2.0;
  qreal x = 16;
  const CullPhoto* photo = store_ ? store_->currentPhoto() : nullptr;
  if (photo) {
    const QFont nameFont = DS::Font::system(10.5, QFont::DemiBold);
    const QString meta = QStringLiteral("当前审片 · ") + photo->captureText();
    const qreal w = nameWidth();
    cullpaint::text(p, QRectF(x, cy - 14, w, 14), photo->fileName, nameFont, DS::System::label.resolve(dark),
                    Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideMiddle);
    cullpaint::text(p, QRectF(x, cy + 2, w, 12), meta, DS::Font::system(9), DS::System::secondaryLabel.resolve(dark));
    x += w + 12;
  }
  p.fillRect(QRectF(x, cy - 13, 1, 26), DS::Color::hairline.resolve(dark));
  x += 1 + 12;
  // The way back on the right.
  const QFont backFont = DS::Font::system(10.5, QFont::Medium);
  const qreal hintW = hintWidth();
  const qreal right = width() - 16;
  cullpaint::text(p, QRectF(right - hintW, cy - 8, hintW, 16), QStringLiteral("C 返回"),
                  DS::Font::system(8.5, QFont::Normal, DS::Font::Design::Monospaced),
                  DS::System::tertiaryLabel.resolve(dark), Qt::AlignRight | Qt::AlignVCenter);
  const QRectF back = backRect();
  cullpaint::rounded(p, back, 6, DS::Color::controlFill.resolve(dark), DS::Color::hairline.resolve(dark), 0.75);
  cullpaint::symbol(p, QPointF(back.left() + 8 + 6, cy), 11, QStringLiteral("arrow.uturn.backward"),
                    DS::System::label.resolve(dark));
  cullpaint::text(p, QRectF(back.left() + 8 + 16, back.top(), back.width() - 24, 22), QStringLiteral("返回单张"),
                  backFont, DS::System::label.resolve(dark));
  QPointer<NativeCullStore> store = store_;
  hits_.add(QStringLiteral("back"), back, [store] {
    if (store) store->setMode(CullViewMode::loupe);
  });
}

void CullCompareBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) hits_.click(event->position());
}

void CullCompareBar::mouseMoveEvent(QMouseEvent* event) {
  setCursor(hits_.at(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool CullCompareBar::event(QEvent* event) {
  if (hits_.handleToolTip(this, event)) return true;
  return QWidget::event(event);
}
