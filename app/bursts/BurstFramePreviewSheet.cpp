#include "BurstFramePreviewSheet.h"

#include "NativeBurstsStore.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSPillButton.h"
#include "design/SymbolRegistry.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

// The stage: the picture on a dark backdrop, the kept badge, the key hint and the arrows.
class BurstPreviewStage : public QWidget {
 public:
  explicit BurstPreviewStage(BurstFramePreviewSheet& sheet) : QWidget(&sheet), sheet_(sheet) {
    setFocusPolicy(Qt::NoFocus);
  }

  QRectF badgeRect() const { return {14, 14, 86, 26}; }
  QRectF prevRect() const { return {14, height() / 2.0 - 18, 36, 36}; }
  QRectF nextRect() const { return {width() - 50.0, height() / 2.0 - 18, 36, 36}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), QColor::fromRgbF(0.055f, 0.055f, 0.062f));
    const QRectF room = QRectF(rect()).adjusted(56, 16, -56, -42);
    if (!sheet_.image_.isNull()) {
      const QSizeF fitted = QSizeF(sheet_.image_.size()).scaled(room.size(), Qt::KeepAspectRatio);
      p.drawImage(QRectF(room.center().x() - fitted.width() / 2, room.center().y() - fitted.height() / 2,
                         fitted.width(), fitted.height()),
                  sheet_.image_);
    } else if (sheet_.loading_) {
      p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
      p.drawArc(QRectF(rect().center().x() - 10, rect().center().y() - 10, 20, 20), 0, 270 * 16);
    }
    const bool dark = Appearance::shared().isDark();
    const QColor green = DS::Color::success.resolve(dark);
    const bool kept = sheet_.isCurrentKept();
    QPainterPath badge;
    badge.addRoundedRect(badgeRect(), 13, 13);
    p.fillPath(badge, QColor::fromRgbF(0, 0, 0, 0.55f));
    p.setPen(QPen(kept ? QColor::fromRgbF(green.redF(), green.greenF(), green.blueF(), 0.65f)
                       : QColor::fromRgbF(1, 1, 1, 0.18f),
                  0.8));
    p.drawPath(badge);
    SymbolRegistry::paint(p, QRectF(24, 21, 12, 12), kept ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                          kept ? green : QColor::fromRgbF(1, 1, 1, 0.68f));
    p.setFont(DS::Font::system(11, QFont::DemiBold));
    p.setPen(QColor::fromRgbF(1, 1, 1, kept ? 0.95f : 0.74f));
    p.drawText(QRectF(41, 14, 56, 26), Qt::AlignLeft | Qt::AlignVCenter,
               kept ? QStringLiteral("已保留") : QStringLiteral("未保留"));

    const QString hint = QStringLiteral("← / → 切换上下张 · 回车 / S 勾选保留 · 空格 / Esc 关闭");
    p.setFont(DS::Font::system(10.5, QFont::Medium));
    const qreal hw = QFontMetricsF(p.font()).horizontalAdvance(hint) + 24;
    const QRectF hr(width() / 2.0 - hw / 2, height() - 12 - 24, hw, 24);
    QPainterPath hintPath;
    hintPath.addRoundedRect(hr, 12, 12);
    p.fillPath(hintPath, QColor::fromRgbF(0, 0, 0, 0.45f));
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.72f));
    p.drawText(hr, Qt::AlignCenter, hint);

    const auto* group = sheet_.group();
    const int count = group ? int(group->frames.size()) : 0;
    auto arrow = [&](const QRectF& r, const QString& symbol) {
      QPainterPath circle;
      circle.addEllipse(r);
      p.fillPath(circle, QColor::fromRgbF(0, 0, 0, 0.46f));
      p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.18f), 0.7));
      p.drawPath(circle);
      SymbolRegistry::paint(p, r.adjusted(10, 10, -10, -10), symbol, QColor::fromRgbF(1, 1, 1, 0.9f));
    };
    if (sheet_.safeIndex() >= 1) arrow(prevRect(), QStringLiteral("chevron.left"));
    if (sheet_.safeIndex() < count - 1) arrow(nextRect(), QStringLiteral("chevron.right"));
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    const QPointF at = event->position();
    if (badgeRect().contains(at)) {
      sheet_.toggleCurrentKeep();
    } else if (prevRect().contains(at)) {
      sheet_.step(-1);
    } else if (nextRect().contains(at)) {
      sheet_.step(1);
    }
  }

 private:
  BurstFramePreviewSheet& sheet_;
};

namespace {

DSPillButton* headerButton(const QString& text, const QString& symbol, QWidget* parent) {
  auto* b = DSPillButton::secondary(text, parent, 27);
  if (!symbol.isEmpty()) b->setSymbol(symbol);
  b->setFocusPolicy(Qt::NoFocus);
  b->setAutoDefault(false);  // Return belongs to the keep key, not to a default button
  return b;
}

}  // namespace

BurstFramePreviewSheet::BurstFramePreviewSheet(NativeBurstsStore& store, QString groupID, const QString& initialFramePath,
                                               QWidget* parent)
    : QDialog(parent), store_(store), groupID_(std::move(groupID)), keys_(BurstKeyFilter::previewKeys(), this) {
  setWindowTitle(QStringLiteral("连拍预览"));
  setMinimumSize(880, 620);
  resize(980, 680);
  setAttribute(Qt::WA_DeleteOnClose);
  if (const auto* g = group()) {
    for (int i = 0; i < int(g->frames.size()); ++i) {
      if (g->frames[std::size_t(i)].filePath == initialFramePath) {
        currentIndex_ = i;
        break;
      }
    }
  }

  auto* header = new QWidget(this);
  header->setFixedHeight(54);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(16, 0, 16, 0);
  row->setSpacing(12);
  auto* identity = new QVBoxLayout;
  identity->setSpacing(2);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(7);
  title_ = new QLabel(header);
  title_->setFont(DS::Font::system(13.5, QFont::DemiBold));
  badges_ = new QLabel(header);
  badges_->setFont(DS::Font::system(10.5, QFont::DemiBold, DS::Font::Design::Monospaced));
  titleRow->addWidget(title_);
  titleRow->addWidget(badges_);
  titleRow->addStretch();
  subtitle_ = new QLabel(header);
  subtitle_->setFont(DS::Font::system(10.5));
  identity->addLayout(titleRow);
  identity->addWidget(subtitle_);
  row->addLayout(identity, 1);

  keep_ = headerButton(QStringLiteral("保留此张"), QStringLiteral("circle"), header);
  keep_->setToolTip(QStringLiteral("勾选或取消保留当前照片（回车 / S）"));
  connect(keep_, &QPushButton::clicked, this, &BurstFramePreviewSheet::toggleCurrentKeep);
  keptCount_ = new QLabel(header);
  keptCount_->setFont(DS::Font::system(10.5, QFont::Medium, DS::Font::Design::Monospaced));
  prev_ = headerButton(QString(), QStringLiteral("chevron.left"), header);
  prev_->setToolTip(QStringLiteral("上一张（← / ↑）"));
  connect(prev_, &QPushButton::clicked, this, [this] { step(-1); });
  position_ = new QLabel(header);
  position_->setMinimumWidth(42);
  position_->setAlignment(Qt::AlignCenter);
  position_->setFont(DS::Font::system(11, QFont::DemiBold, DS::Font::Design::Monospaced));
  next_ = headerButton(QString(), QStringLiteral("chevron.right"), header);
  next_->setToolTip(QStringLiteral("下一张（→ / ↓）"));
  connect(next_, &QPushButton::clicked, this, [this] { step(1); });
  auto* reveal = headerButton(QStringLiteral("在文件管理器中显示"), QStringLiteral("folder"), header);
  connect(reveal, &QPushButton::clicked, this, [this] {
    if (const auto* f = currentFrame()) store_.revealInFileManager(f->filePath);
  });
  auto* close = headerButton(QString(), QStringLiteral("xmark"), header);
  close->setToolTip(QStringLiteral("关闭预览（空格 / Esc）"));
  connect(close, &QPushButton::clicked, this, &BurstFramePreviewSheet::closeSheet);
  for (QWidget* w : std::initializer_list<QWidget*>{keep_, keptCount_, prev_, position_, next_, reveal, close}) row->addWidget(w);

  stage_ = new BurstPreviewStage(*this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(header);
  layout->addWidget(stage_, 1);

  connect(&store_, &NativeBurstsStore::keptPathsChanged, this, &BurstFramePreviewSheet::refresh);
  connect(&store_, &NativeBurstsStore::groupsChanged, this, [this] {
    refresh();
    loadCurrentImage();
  });
  refresh();
  loadCurrentImage();
  preloadNeighbors();
}

const BurstSequenceGroup* BurstFramePreviewSheet::group() const { return store_.group(groupID_); }

int BurstFramePreviewSheet::safeIndex() const {
  const auto* g = group();
  if (!g || g->frames.empty()) return 0;
  return std::clamp(currentIndex_, 0, int(g->frames.size()) - 1);
}

const BurstFrameItem* BurstFramePreviewSheet::currentFrame() const {
  const auto* g = group();
  if (!g || g->frames.empty()) return nullptr;
  return &g->frames[std::size_t(safeIndex())];
}

bool BurstFramePreviewSheet::isCurrentKept() const {
  const auto* f = currentFrame();
  return f && store_.keptPaths(*group()).contains(f->filePath);
}

QString BurstFramePreviewSheet::subtitleText() const {
  const auto* f = currentFrame();
  if (!f) return {};
  QStringList parts;
  for (const QString& part : {f->cameraModel.value_or(QString()), f->captureTime.value_or(QString()), f->sizeText()}) {
    if (!part.isEmpty()) parts << part;
  }
  return parts.join(QStringLiteral(" · "));
}

QString BurstFramePreviewSheet::titleText() const {
  const auto* f = currentFrame();
  return f ? f->displayName() : QStringLiteral("连拍预览");
}

QString BurstFramePreviewSheet::positionText() const {
  const auto* g = group();
  const int count = g ? int(g->frames.size()) : 0;
  return QStringLiteral("%1 / %2").arg(count == 0 ? 0 : safeIndex() + 1).arg(count);
}

QString BurstFramePreviewSheet::keptCountText() const {
  const auto* g = group();
  return QStringLiteral("已留 %1/%2").arg(g ? store_.keptPaths(*g).size() : 0).arg(g ? g->frames.size() : 0);
}

void BurstFramePreviewSheet::step(int delta) {
  const auto* g = group();
  if (!g || g->frames.empty()) return;
  const int target = std::clamp(safeIndex() + delta, 0, int(g->frames.size()) - 1);
  if (target == safeIndex()) return;
  currentIndex_ = target;
  refresh();
  loadCurrentImage();
  preloadNeighbors();
}

void BurstFramePreviewSheet::toggleCurrentKeep() {
  const auto* f = currentFrame();
  if (!f) return;
  store_.toggleKeep(groupID_, f->filePath);
}

void BurstFramePreviewSheet::refresh() {
  const auto* f = currentFrame();
  const auto* g = group();
  const int count = g ? int(g->frames.size()) : 0;
  title_->setText(titleText());
  QStringList badges;
  if (f && f->isRecommended()) badges << QStringLiteral("✦ 推荐");
  if (f && f->scoreText()) badges << *f->scoreText();
  badges_->setText(badges.join(QStringLiteral("  ")));
  subtitle_->setText(subtitleText());
  const bool kept = isCurrentKept();
  keep_->setText(kept ? QStringLiteral("已保留") : QStringLiteral("保留此张"));
  keep_->setSymbol(kept ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
  keep_->setActive(kept);
  keep_->setAccessibleName(kept ? QStringLiteral("取消保留当前照片") : QStringLiteral("勾选保留当前照片"));
  keptCount_->setText(keptCountText());
  position_->setText(positionText());
  prev_->setEnabled(safeIndex() >= 1);
  next_->setEnabled(safeIndex() < count - 1);
  stage_->update();
}

void BurstFramePreviewSheet::loadCurrentImage() {
  const auto* f = currentFrame();
  if (!f) return;
  const QUrl url = store_.thumbnailURL(f->filePath, kImageSize);
  if (url.isEmpty()) return;
  if (loadingPath_ == f->filePath && (loading_ || !image_.isNull())) return;
  loadingPath_ = f->filePath;
  loading_ = image_.isNull();
  const quint64 generation = ++loadGeneration_;
  QPointer<BurstFramePreviewSheet> self(this);
  [](QPointer<BurstFramePreviewSheet> self, QUrl url, quint64 generation, QString path) -> QCoro::Task<> {
    const QImage image = co_await ThumbnailLoader::shared().image(url);
    if (!self || self->loadGeneration_ != generation) co_return;
    const auto* now = self->currentFrame();
    if (!now || now->filePath != path) co_return;
    self->image_ = image;
    self->loading_ = false;
    self->stage_->update();
  }(self, url, generation, f->filePath);
  stage_->update();
}

void BurstFramePreviewSheet::preloadNeighbors() {
  const auto* g = group();
  if (!g) return;
  QList<QUrl> urls;
  for (const int offset : {-1, 1}) {
    const int i = safeIndex() + offset;
    if (i >= 0 && i < int(g->frames.size())) {
      const QUrl url = store_.thumbnailURL(g->frames[std::size_t(i)].filePath, kImageSize);
      if (!url.isEmpty()) urls << url;
    }
  }
  if (!urls.isEmpty()) ThumbnailLoader::shared().prefetch(urls);
}

void BurstFramePreviewSheet::syncKeyMonitor() {
  keys_.setTargetWindow(this);
  keys_.setHandler([this](BurstKeyFilter::Action action) {
    switch (action) {
      case BurstKeyFilter::Action::Prev:
        step(-1);
        break;
      case BurstKeyFilter::Action::Next:
        step(1);
        break;
      case BurstKeyFilter::Action::ToggleKeep:
        toggleCurrentKeep();
        break;
      case BurstKeyFilter::Action::Close:
        // Leaving the handler first: closing deletes the sheet and its filter.
        QMetaObject::invokeMethod(this, &BurstFramePreviewSheet::closeSheet, Qt::QueuedConnection);
        break;
      default:
        break;
    }
  });
  keys_.install();
}

void BurstFramePreviewSheet::closeSheet() {
  keys_.stop();
  accept();
}

void BurstFramePreviewSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  syncKeyMonitor();
}

void BurstFramePreviewSheet::hideEvent(QHideEvent* event) {
  keys_.stop();
  QDialog::hideEvent(event);
}
