#include "CullCompareBar.h"

#include "CullPainting.h"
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

namespace {

QColor withAlpha(QColor c, qreal opacity) {
  c.setAlphaF(c.alphaF() * opacity);
  return c;
}

QColor controlBackground(bool dark, qreal opacity) {
  return dark ? QColor::fromRgbF(0.12, 0.12, 0.12, opacity) : QColor::fromRgbF(1, 1, 1, opacity);
}

}  // namespace

CullCompareBar::CullCompareBar(NativeCullStore& store, CullShortcutSettings& shortcuts, QWidget* parent)
    : QWidget(parent), store_(&store), shortcuts_(shortcuts) {
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  setFixedHeight(kHeight);
  for (auto signal : {&NativeCullStore::currentChanged, &NativeCullStore::selectedGroupIDChanged,
                      &NativeCullStore::currentPhotoPathChanged}) {
    connect(&store, signal, this, qOverload<>(&QWidget::update));
  }
  connect(&shortcuts, &CullShortcutSettings::keysChanged, this, qOverload<>(&QWidget::update));
  connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

qreal CullCompareBar::paintDecisionButtons(QPainter& p, const QRectF& rect, bool dark) {
  const CullPhoto* photo = store_ ? store_->currentPhoto() : nullptr;
  struct Button {
    QString title, icon, flag;
    QColor tint;
    CullShortcutAction action;
  };
  const QColor secondary = DS::System::secondaryLabel.resolve(dark);
  const std::vector<Button> buttons{
      {QStringLiteral("保留"), QStringLiteral("checkmark.circle.fill"), QStringLiteral("pick"),
       cullcolor::green().resolve(dark), CullShortcutAction::pick},
      {QStringLiteral("淘汰"), QStringLiteral("xmark.circle.fill"), QStringLiteral("reject"),
       cullcolor::red().resolve(dark), CullShortcutAction::reject},
      {QStringLiteral("未标"), QStringLiteral("circle.dashed"), QStringLiteral("none"), secondary,
       CullShortcutAction::none}};
  const qreal w = (rect.width() - 2 * 7) / 3;
  QPointer<NativeCullStore> store = store_;
  for (size_t i = 0; i < buttons.size(); ++i) {
    const Button& b = buttons[i];
    const QRectF r(rect.left() + i * (w + 7), rect.top(), w, rect.height());
    const bool active = photo && photo->flag == b.flag;
    const QColor ink = active ? b.tint : secondary;
    cullpaint::rounded(p, r, 8, active ? withAlpha(b.tint, 0.12) : controlBackground(dark, 0.55),
                       active ? withAlpha(b.tint, 0.45) : withAlpha(DS::System::label.resolve(dark), 0.06 / 0.85), 0.8);
    const qreal top = r.center().y() - (14 + 4 + 12 + 4 + 10) / 2.0;
    cullpaint::symbol(p, QPointF(r.center().x(), top + 7), 14, b.icon, ink);
    cullpaint::text(p, QRectF(r.left(), top + 18, r.width(), 12), b.title, DS::Font::system(9.5, QFont::Medium), ink,
                    Qt::AlignCenter);
    cullpaint::text(p, QRectF(r.left(), top + 34, r.width(), 10), shortcuts_.displayKey(b.action),
                    DS::Font::system(7.5, QFont::Normal, DS::Font::Design::Monospaced),
                    DS::System::tertiaryLabel.resolve(dark), Qt::AlignCenter);
    const QString flag = b.flag;
    hits_.add(QStringLiteral("flag:") + flag, r, [store, flag] {
      if (store) store->setFlag(flag);
    });
  }
  return rect.width();
}

qreal CullCompareBar::paintStarRow(QPainter& p, qreal x, qreal centreY, bool dark) {
  const CullPhoto* photo = store_ ? store_->currentPhoto() : nullptr;
  const qint64 rating = photo ? photo->rating : 0;
  const QColor secondary = DS::System::secondaryLabel.resolve(dark);
  QPointer<NativeCullStore> store = store_;
  const qreal start = x;
  cullpaint::text(p, QRectF(x, centreY - 12, 34, 24), QStringLiteral("评分"), DS::Font::system(9.5), secondary);
  x += 34 + 4;
  static const CullShortcutAction kRatingKeys[] = {CullShortcutAction::rating1, CullShortcutAction::rating2,
                                                   CullShortcutAction::rating3, CullShortcutAction::rating4,
                                                   CullShortcutAction::rating5};
  for (int n = 1; n <= 5; ++n) {
    const QRectF r(x, centreY - 12, 26, 24);
    cullpaint::rounded(p, r, 6, controlBackground(dark, 0.45));
    const bool filled = photo && rating >= n;
    cullpaint::symbol(p, r.center(), 12, filled ? QStringLiteral("star.fill") : QStringLiteral("star"),
                      filled ? DS::System::orange.resolve(dark) : withAlpha(secondary, 0.55));
    hits_.add(QStringLiteral("star:%1").arg(n), r, [store, n, rating] {
      if (store) store->setRating(rating == n ? 0 : n);
    }, QStringLiteral("%1 星 · ").arg(n) + shortcuts_.displayKey(kRatingKeys[n - 1]));
    x += 26 + 4;
  }
  const QRectF clear(x, centreY - 12, 22, 24);
  cullpaint::text(p, clear, shortcuts_.displayKey(CullShortcutAction::rating0),
                  DS::Font::system(9, QFont::Normal, DS::Font::Design::Monospaced), secondary, Qt::AlignCenter);
  hits_.add(QStringLiteral("clearRating"), clear, [store] {
    if (store) store->setRating(0);
  }, QStringLiteral("清除评分 · ") + shortcuts_.displayKey(CullShortcutAction::rating0));
  x += 22;
  return x - start;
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
    const qreal w = std::clamp(std::max(cullpaint::textWidth(nameFont, photo->fileName),
                                        cullpaint::textWidth(DS::Font::system(9), meta)) + 2, 140.0, 240.0);
    cullpaint::text(p, QRectF(x, cy - 14, w, 14), photo->fileName, nameFont, DS::System::label.resolve(dark),
                    Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideMiddle);
    cullpaint::text(p, QRectF(x, cy + 2, w, 12), meta, DS::Font::system(9), DS::System::secondaryLabel.resolve(dark));
    x += w + 12;
  }
  p.fillRect(QRectF(x, cy - 13, 1, 26), DS::Color::hairline.resolve(dark));
  x += 1 + 12;
  // The way back on the right, then what fits between.
  const QFont backFont = DS::Font::system(10.5, QFont::Medium);
  const QString back = QStringLiteral("返回单张");
  const qreal hintW = cullpaint::textWidth(DS::Font::system(8.5, QFont::Normal, DS::Font::Design::Monospaced),
                                           QStringLiteral("C 返回")) + 2;
  const qreal backW = cullpaint::textWidth(backFont, back) + 14 + 4 + 16;
  const qreal right = width() - 16;
  cullpaint::text(p, QRectF(right - hintW, cy - 8, hintW, 16), QStringLiteral("C 返回"),
                  DS::Font::system(8.5, QFont::Normal, DS::Font::Design::Monospaced),
                  DS::System::tertiaryLabel.resolve(dark), Qt::AlignRight | Qt::AlignVCenter);
  const QRectF backRect(right - hintW - 12 - backW, cy - 11, backW, 22);
  cullpaint::rounded(p, backRect, 6, DS::Color::controlFill.resolve(dark), DS::Color::hairline.resolve(dark), 0.75);
  cullpaint::symbol(p, QPointF(backRect.left() + 8 + 6, cy), 11, QStringLiteral("arrow.uturn.backward"),
                    DS::System::label.resolve(dark));
  cullpaint::text(p, QRectF(backRect.left() + 8 + 16, backRect.top(), backW - 24, 22), back, backFont,
                  DS::System::label.resolve(dark));
  QPointer<NativeCullStore> store = store_;
  hits_.add(QStringLiteral("back"), backRect, [store] {
    if (store) store->setMode(CullViewMode::loupe);
  });
  const qreal buttonsW = std::min<qreal>(300, std::max<qreal>(backRect.left() - 12 - 220 - x, 150));
  paintDecisionButtons(p, QRectF(x, cy - 23, buttonsW, 46), dark);
  x += buttonsW + 12;
  paintStarRow(p, x, cy, dark);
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
