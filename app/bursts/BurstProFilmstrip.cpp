/*
 * Shows the active group's frames as a row of thumbnails that can be clicked, hovered and pressed
 * through accessibility. refresh() reads the group, the kept set and the session into plain items,
 * and the row takes its marks and hit areas from that copy. A click goes the other way, to the
 * session's focus, and the marks here change only at the next refresh(). Painting asks the
 * thumbnail source for images, and each arrival triggers another paint that can pick the image up.
 */
#include "BurstProFilmstrip.h"

#include "BurstProLabels.h"

#include "BurstProCullingSession.h"
#include "BurstProCullingView.h"
#include "BurstThumbSource.h"
#include "NativeBurstsProStore.h"

#include "design/DS.h"
#include "design/DSAccessibleItems.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

namespace {
constexpr int kPadH = 14;
constexpr int kPadV = 6;
constexpr qreal kRadius = 8;
}  // namespace

// The frames, painted in one widget; thumbnails are asked for only for the items in view.
class BurstProFilmstrip::Row : public QWidget, public DSAccessibleItemSource {
 public:
  Row(BurstProCullingView& view, BurstThumbSource& thumbs, QWidget* parent)
      : QWidget(parent), view_(view), thumbs_(thumbs) {
    connect(&thumbs, &BurstThumbSource::arrived, this, qOverload<>(&QWidget::update));
    DSAccessibleItems::install();
  }

  // Each thumbnail a button named by its tooltip; pressing it focuses that frame.
  std::vector<DSAccessibleItem> accessibleItems() const override {
    std::vector<DSAccessibleItem> out;
    for (int i = 0; i < items_.size(); ++i) {
      DSAccessibleItem item;
      item.key = items_[i].path;
      item.name = items_[i].tooltip;
      item.rect = itemRect(i);
      // The press action may outlive the view, so it holds a guarded pointer and its own copy of
      // the path. The group is looked up when pressed, not when the list was built.
      QPointer<BurstProCullingView> view(&view_);
      const QString path = items_[i].path;
      item.press = [view, path] {
        if (!view) return;
        if (const auto* group = view->activeGroup()) view->session().focus(path, *group);
      };
      out.push_back(item);
    }
    return out;
  }

  void setItems(QList<Item> items, QList<QUrl> urls) {
    // Compared before the move below replaces the old items. The row's size depends on the count
    // alone, so a mere change of marks repaints without a new layout.
    const bool sameCount = items.size() == items_.size();
    items_ = std::move(items);
    urls_ = std::move(urls);
    if (!sameCount) {
      setFixedSize(sizeHint());
      updateGeometry();
    }
    update();
  }
  const QList<Item>& items() const { return items_; }

  // Items start every 86 pixels (78 wide plus 8 between) after the 14 pixel padding, so item 2
  // begins at x = 186. Painting, hit tests, tooltips and accessibility all use this one formula.
  QRect itemRect(int i) const {
    return {kPadH + i * (kItemSize.width() + kItemSpacing), kPadV, kItemSize.width(), kItemSize.height()};
  }
  int itemAt(const QPoint& pos) const {
    for (int i = 0; i < items_.size(); ++i) {
      if (itemRect(i).contains(pos)) return i;
    }
    return -1;
  }
  // Three items need 28 + 3 × 78 + 2 × 8 = 278 pixels; the max keeps an empty row from subtracting
  // a gap.
  QSize sizeHint() const override {
    const int n = int(items_.size());
    return {kPadH * 2 + n * kItemSize.width() + std::max(0, n - 1) * kItemSpacing, kPadV * 2 + kItemSize.height()};
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(e);
      const int i = itemAt(help->pos());
      if (i >= 0) {
        QToolTip::showText(help->globalPos(), items_[i].tooltip, this, itemRect(i));
      } else {
        // Over the padding or a gap no frame is meant, so the last frame's tooltip must not
        // linger.
        QToolTip::hideText();
      }
      return true;
    }
    return QWidget::event(e);
  }
  // The frame under the pointer at release counts; where the press began is not looked at.
  void mouseReleaseEvent(QMouseEvent* e) override {
    const int i = itemAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && i >= 0) {
      if (const auto* group = view_.activeGroup()) view_.session().focus(items_[i].path, *group);
    }
  }
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < items_.size(); ++i) {
      const QRectF r = itemRect(i);
      // Skipping here, before the image call below, is what keeps frames outside the repainted
      // area from requesting thumbnails.
      if (!e->rect().intersects(r.toAlignedRect())) continue;
      const Item& item = items_[i];
      QPainterPath clip;
      clip.addRoundedRect(r, kRadius, kRadius);
      p.save();
      p.setClipPath(clip);
      p.fillRect(r, DS::Color::subtleFill.current());
      const QImage thumb = thumbs_.image(urls_.value(i));
      // Set after the background fill and undone by restore(), so only the picture of an unkept
      // frame fades, not its fill, badges or border.
      p.setOpacity(item.kept ? 1 : 0.65);
      if (!thumb.isNull()) {
        // Scales to cover the item and centres the result; the clip cuts off the excess. A 200×100
        // thumbnail becomes 112×56, losing 17 pixels on the left and on the right.
        const QSizeF s = QSizeF(thumb.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2, s.width(), s.height()), thumb);
      } else {
        SymbolRegistry::paint(p, QRectF(r.center() - QPointF(9, 9), QSizeF(18, 18)), QStringLiteral("photo"),
                              DS::System::tertiaryLabel.current());
      }
      p.restore();

      // Badges at the top trailing corner: the pin, then the check.
      qreal x = r.right() - 3;
      const qreal y = r.top() + 3;
      // Badges are laid out from right to left, x being the right edge still free. In item 0 the
      // check spans 74 to 89 and the pin then 58 to 72; without the check the pin moves up to 75
      // to 89.
      if (item.kept) {
        const QRectF c(x - 15, y, 15, 15);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawEllipse(c);
        SymbolRegistry::paint(p, c.adjusted(1, 1, -1, -1), QStringLiteral("checkmark.circle.fill"),
                              DS::Color::success.current());
        x -= 15 + 2;
      }
      if (item.reference) {
        const QRectF c(x - 14, y, 14, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(DS::Color::accent.current());
        p.drawEllipse(c);
        SymbolRegistry::paint(p, c.adjusted(3, 3, -3, -3), QStringLiteral("pin.fill"), Qt::white);
      }

      // One border only: focus wins over kept, and a focused kept frame still shows its check.
      if (item.focused) {
        DSSurface::strokeInside(p, r, kRadius, DS::Color::accent.current(), 2);
      } else if (item.kept) {
        QColor c = DS::Color::success.current();
        c.setAlphaF(0.55);
        DSSurface::strokeInside(p, r, kRadius, c, 0.8);
      } else {
        DSSurface::strokeInside(p, r, kRadius, DS::Color::hairline.current(), 0.8);
      }
    }
  }

 private:
  BurstProCullingView& view_;
  BurstThumbSource& thumbs_;
  QList<Item> items_;
  QList<QUrl> urls_;
};

BurstProFilmstrip::BurstProFilmstrip(BurstProCullingView& view, ThumbnailLoader* loader, QWidget* parent)
    : QWidget(parent), view_(view), thumbs_(new BurstThumbSource(loader, this)) {
  setFixedHeight(70);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The row keeps the fixed size it gives itself, so a long group scrolls instead of being
  // squeezed into the viewport.
  scroll_->setWidgetResizable(false);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  row_ = new Row(view, *thumbs_, scroll_);
  scroll_->setWidget(row_);
  row->addWidget(scroll_, 1);
  cheat_ = BurstProLabels::make(DS::Font::system(9.5), DS::System::tertiaryLabel, this);
  cheat_->setText(cheatLine);
  cheat_->setContentsMargins(0, 0, 14, 0);
  row->addWidget(cheat_);
  // Must come after all children exist, since it reaches only those found now, the scroll area's
  // inner widgets included. A child added later would need its own focus policy.
  for (QWidget* w : findChildren<QWidget*>()) w->setFocusPolicy(Qt::NoFocus);
  setFocusPolicy(Qt::NoFocus);
}

const QList<BurstProFilmstrip::Item>& BurstProFilmstrip::items() const { return row_->items(); }

QRect BurstProFilmstrip::itemRect(int index) const { return row_->itemRect(index); }

QWidget& BurstProFilmstrip::row() const { return *row_; }

// Without an active group the previous items stay as they are.
void BurstProFilmstrip::refresh() {
  const BurstSequenceGroup* group = view_.activeGroup();
  if (!group) return;
  BurstProCullingSession& session = view_.session();
  const QSet<QString> kept = view_.proStore().keptPaths(*group);
  QList<Item> items;
  QList<QUrl> urls;
  for (const auto& f : group->frames) {
    Item item;
    item.path = f.filePath;
    item.kept = kept.contains(f.filePath);
    item.reference = session.referencePath() == f.filePath;
    item.focused = session.focusedPath() == f.filePath;
    item.tooltip = f.displayName() + QStringLiteral(" · ") + (item.kept ? QStringLiteral("已保留") : QStringLiteral("未保留"));
    items << item;
    // A frame without a URL still adds an empty one: the row pairs items and URLs by index, and a
    // skipped entry would shift every later thumbnail.
    urls << view_.proStore().thumbnailUrl(f.filePath, 280).value_or(QUrl());
  }
  row_->setItems(std::move(items), std::move(urls));
}

void BurstProFilmstrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), DS::Color::barSurface.current());
}
