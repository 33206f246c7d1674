#include "CullCompareView.h"

#include "CullCompareBar.h"
#include "CullPainting.h"
#include "CullPhotoImage.h"
#include "CullPhotoMenu.h"
#include "CullSignalDisplays.h"
#include "NativeCullStore.h"
#include "CullShortcutSettings.h"
#include "CullViewSlots.h"

#include "design/Appearance.h"
#include "design/DS.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

QColor black(qreal opacity) { return QColor::fromRgbF(0, 0, 0, opacity); }
QColor white(qreal opacity) { return QColor::fromRgbF(1, 1, 1, opacity); }
QColor windowBackground(bool dark) { return dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xEC, 0xEC, 0xEC); }

}  // namespace

CullCompareView::CullCompareView(NativeCullStore& store, CullShortcutSettings& shortcuts, QWidget* parent)
    : QWidget(parent),
      store_(&store),
      current_([this] { update(); }),
      partner_([this] { update(); }) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  bar_ = new CullCompareBar(store, shortcuts, this);
  for (auto signal : {&NativeCullStore::currentChanged, &NativeCullStore::selectedGroupIDChanged,
                      &NativeCullStore::currentPhotoPathChanged}) {
    connect(&store, signal, this, &CullCompareView::refresh);
  }
  connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
  refresh();
}

QString CullCompareView::partnerLabel(const CullPhoto& photo) {
  return photo.isBestCandidate.value_or(false) ? QStringLiteral("栈顶") : QStringLiteral("组内对比");
}

void CullCompareView::refresh() {
  const CullPhoto* current = store_ ? store_->currentPhoto() : nullptr;
  const CullPhoto* partner = store_ ? store_->comparePhoto() : nullptr;
  current_.setUrl(current ? store_->thumbnailURL(current->path, kImageSize) : QUrl());
  partner_.setUrl(partner ? store_->thumbnailURL(partner->path, kImageSize) : QUrl());
  update();
}

void CullCompareView::resizeEvent(QResizeEvent*) {
  bar_->setGeometry(0, height() - CullCompareBar::kHeight, width(), CullCompareBar::kHeight);
}

QRectF CullCompareView::currentPaneRect() const {
  const QRectF stage(14, 14, width() - 28, height() - CullCompareBar::kHeight - 28);
  return QRectF(stage.left(), stage.top(), (stage.width() - 12) / 2, stage.height());
}

QRectF CullCompareView::partnerPaneRect() const {
  const QRectF left = currentPaneRect();
  return QRectF(left.right() + 12, left.top(), left.width(), left.height());
}

void CullCompareView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const bool dark = Appearance::shared().isDark();
  hits_.clear();
  loadingShown_ = false;
  p.fillRect(rect(), windowBackground(dark));
  const CullPhoto* current = store_ ? store_->currentPhoto() : nullptr;
  const CullPhoto* partner = store_ ? store_->comparePhoto() : nullptr;
  if (current) {
    paintPane(p, currentPaneRect(), *current, QStringLiteral("当前"), cullcolor::orange().resolve(dark), current_, true);
  }
  if (partner) {
    const bool best = partner->isBestCandidate.value_or(false);
    paintPane(p, partnerPaneRect(), *partner, partnerLabel(*partner),
              (best ? cullcolor::green() : cullcolor::blue()).resolve(dark), partner_, false);
  } else {
    // Without a current photo the placeholder stands alone and takes the stage.
    const QRectF r = current ? partnerPaneRect() : currentPaneRect().united(partnerPaneRect());
    p.fillRect(r, black(0.4));
    cullpaint::symbol(p, r.center() - QPointF(0, 12), 26, QStringLiteral("rectangle.split.2x1"),
                      DS::System::tertiaryLabel.resolve(dark));
    cullpaint::text(p, QRectF(r.left(), r.center().y() + 8, r.width(), 16), QStringLiteral("这一组没有第二张可对比"),
                    DS::Font::system(11), DS::System::secondaryLabel.resolve(dark), Qt::AlignCenter);
  }
  spinTick_.keep(loadingShown_);
}

void CullCompareView::paintPane(QPainter& p, const QRectF& r, const CullPhoto& photo, const QString& label,
                                const QColor& tint, const CullImageSlot& image, bool isCurrent) {
  p.save();
  QPainterPath clip;
  clip.addRoundedRect(r, 11, 11);
  p.setClipPath(clip);
  // Header.
  const QRectF header(r.left(), r.top(), r.width(), 30);
  p.fillRect(header, black(0.72));
  const QFont labelFont = DS::Font::system(10, QFont::DemiBold);
  const qreal lw = cullpaint::textWidth(labelFont, label) + 1;
  cullpaint::text(p, QRectF(header.left() + 10, header.top(), lw, 30), label, labelFont, tint);
  cullsignals::paintVerdictChip(p, header.left() + 10 + lw + 7, header.center().y(), photo.aiVerdict(), true, true);
  if (photo.analysisScore) {
    cullpaint::text(p, header.adjusted(10, 0, -10, 0), QString::asprintf("%.0f", *photo.analysisScore),
                    DS::Font::system(10, QFont::DemiBold, DS::Font::Design::Monospaced), tint,
                    Qt::AlignRight | Qt::AlignVCenter);
  }
  // Image.
  const QRectF area(r.left(), header.bottom(), r.width(), r.height() - 30 - 24 - 28);
  p.fillRect(area, Qt::black);
  const QRectF frame = area.adjusted(6, 6, -6, -6);
  // The photo image's states on black, drawn for dark whatever the appearance.
  p.fillRect(frame, CullPhotoImage::placeholder(true));
  if (!image.image().isNull()) {
    const QSizeF s = QSizeF(image.image().size()).scaled(frame.size(), Qt::KeepAspectRatio);
    p.drawImage(QRectF(frame.center().x() - s.width() / 2, frame.center().y() - s.height() / 2, s.width(), s.height()),
                image.image());
  } else {
    CullPhotoImage::paintState(p, frame, image.failed(), spinTick_.lead(), true);
    loadingShown_ = loadingShown_ || !image.failed();
  }
  if (isCurrent) {
    cullpaint::Chip badge;
    badge.text = QStringLiteral("当前审片");
    badge.font = DS::Font::system(8.5, QFont::DemiBold);
    badge.ink = white(0.9);
    badge.fill = QColor::fromRgbF(1, 0.624, 0.039, 0.55);
    badge.height = 18;
    badge.padding = 6;
    cullpaint::chip(p, area.left() + 10, area.top() + 10 + 9, badge);
  }
  // Signal strip.
  const QRectF strip(r.left(), area.bottom(), r.width(), 24);
  p.fillRect(strip, black(0.72));
  cullsignals::paintChips(p, strip.left() + 10, strip.center().y(), photo, true);
  // Footer.
  const QRectF footer(r.left(), strip.bottom(), r.width(), 28);
  p.fillRect(footer, black(0.72));
  const QFont nameFont = DS::Font::system(9.5, QFont::Medium);
  qreal x = footer.left() + 10;
  const qreal nameW = std::min(cullpaint::textWidth(nameFont, photo.fileName) + 1, footer.width() * 0.6);
  cullpaint::text(p, QRectF(x, footer.top(), nameW, 28), photo.fileName, nameFont, white(0.88),
                  Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideMiddle);
  x += nameW + 8;
  if (photo.hasRaw()) {
    cullpaint::text(p, QRectF(x, footer.top(), 30, 28), QStringLiteral("RAW"), DS::Font::system(8, QFont::DemiBold),
                    cullcolor::orange().resolve(true));
  }
  if (photo.flag == QLatin1String("pick") || photo.flag == QLatin1String("reject")) {
    const bool pick = photo.flag == QLatin1String("pick");
    const QColor ink = (pick ? cullcolor::green() : cullcolor::red()).resolve(true);
    const QString text = pick ? QStringLiteral("保留") : QStringLiteral("淘汰");
    const QFont font = DS::Font::system(9);
    const qreal tw = cullpaint::textWidth(font, text) + 1;
    cullpaint::text(p, QRectF(footer.right() - 10 - tw, footer.top(), tw, 28), text, font, ink);
    cullpaint::symbol(p, QPointF(footer.right() - 10 - tw - 4 - 5, footer.center().y()), 10,
                      pick ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill"), ink);
  }
  p.restore();
  cullpaint::rounded(p, r, 11, QColor(), isCurrent ? QColor::fromRgbF(1, 0.624, 0.039, 0.7) : white(0.08), 1);
}

const CullPhoto* CullCompareView::photoAt(const QPointF& point) const {
  if (!store_) return nullptr;
  if (currentPaneRect().contains(point)) return store_->currentPhoto();
  if (partnerPaneRect().contains(point)) return store_->comparePhoto();
  return nullptr;
}

void CullCompareView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (const CullPhoto* photo = photoAt(event->position())) {
    const CullPhoto chosen = *photo;
    store_->selectPhoto(chosen);
  }
}

void CullCompareView::contextMenuEvent(QContextMenuEvent* event) {
  if (const CullPhoto* photo = photoAt(event->pos())) CullPhotoMenu::exec(*store_, *photo, this, event->globalPos());
}

void CullCompareView::registerSlot(CullViewSlots& registry) {
  registry.compare = [](NativeCullStore& store, QWidget* parent) -> QWidget* {
    return new CullCompareView(store, CullShortcutSettings::shared(), parent);
  };
}
