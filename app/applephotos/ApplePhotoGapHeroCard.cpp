#include "ApplePhotoGapHeroCard.h"

#include "applephotos/NativeApplePhotosStore.h"

#include "core/UiLocale.h"
#include "design/DS.h"
#include "design/DSPillButton.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// The largest group; the earlier one on equal counts.
const ApplePhotoGroup* largest(const std::vector<ApplePhotoGroup>& groups) {
  const ApplePhotoGroup* best = nullptr;
  for (const ApplePhotoGroup& group : groups) {
    if (!best || group.count > best->count) best = &group;
  }
  return best;
}

}  // namespace

ApplePhotoGapHeroCard::ApplePhotoGapHeroCard(NativeApplePhotosStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("applePhotos.hero"));
  setFixedHeight(112);
  import_ = DSPillButton::primary(QStringLiteral("全部导入"), this, 32);
  import_->setObjectName(QStringLiteral("applePhotos.hero.import"));
  import_->setSymbol(QStringLiteral("arrow.down.to.line.compact"));
  import_->setToolTip(QStringLiteral("批量写入系统相册，不移动原文件，可随时停止"));
  raw_ = DSPillButton::secondary(QStringLiteral("跳过 RAW"), this, 24, store_.skipsRAW());
  raw_->setObjectName(QStringLiteral("applePhotos.hero.skipRAW"));
  raw_->setToolTip(QStringLiteral("在照片和分组中隐藏 RAW，并从导入中跳过"));
  for (DSPillButton* b : {import_, raw_}) b->setFocusPolicy(Qt::NoFocus);
  // While importing the button stops the run.
  connect(import_, &DSPillButton::clicked, this, [this] {
    if (store_.isImporting()) {
      store_.cancelImport();
    } else {
      store_.importAllMissing();
    }
  });
  connect(raw_, &DSPillButton::clicked, this, [this] { store_.setSkipsRAW(!store_.skipsRAW()); });
}

void ApplePhotoGapHeroCard::refresh(const QString& allImportTitle) {
  const QLocale locale = UiLocale::locale();
  if (store_.isImporting()) {
    import_->setText(QStringLiteral("正在导入 ") + locale.toString(store_.importedCount()) + QLatin1Char('/') +
                     locale.toString(store_.importTotal()));
    import_->setEnabled(!store_.importCancelRequested());
  } else {
    import_->setText(allImportTitle);
    import_->setEnabled(store_.canStartImport() && store_.allImportCount() != 0);
  }
  raw_->setActive(store_.skipsRAW());
  raw_->setEnabled(!store_.isImporting());
  resizeEvent(nullptr);
  update();
}

void ApplePhotoGapHeroCard::resizeEvent(QResizeEvent*) {
  const int right = width() - 22;
  import_->resize(import_->sizeHint());
  raw_->resize(raw_->sizeHint());
  import_->move(right - import_->width(), 22);
  raw_->move(right - raw_->width(), 22 + import_->height() + 8);
}

QString ApplePhotoGapHeroCard::titleSuffix(bool skipsRAW) {
  return skipsRAW ? QStringLiteral("张可补进系统相册") : QStringLiteral("张还没进系统相册");
}

QString ApplePhotoGapHeroCard::breakdown(const std::vector<ApplePhotoGroup>& months, const std::vector<ApplePhotoGroup>& folders,
                                         std::optional<qint64> importCount, bool skipsRAW) {
  const ApplePhotoGroup* month = largest(months);
  const ApplePhotoGroup* folder = largest(folders);
  if (!month || !folder) {
    return importCount == 0 && skipsRAW ? QStringLiteral("已隐藏 RAW 照片") : QStringLiteral("正在分析缺口分布…");
  }
  const QLocale locale = UiLocale::locale();
  const QString m = month->title + QLatin1Char(' ') + locale.toString(month->count) + QStringLiteral(" 张");
  const QString f = folder->title + QStringLiteral(" 文件夹 ") + locale.toString(folder->count) + QStringLiteral(" 张");
  return month->count < folder->count ? f + QStringLiteral(" · ") + m : m + QStringLiteral(" · ") + f;
}

void ApplePhotoGapHeroCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QLocale locale = UiLocale::locale();
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath outline;
  outline.addRoundedRect(card, 18, 18);
  p.fillPath(outline, DS::Color::cardFill.current());
  p.setPen(QPen(DS::Color::hairline.current(), 1));
  p.drawPath(outline);

  const qreal left = card.left() + 22;
  const qreal metricsLeft = card.right() - 22 - kActionsWidth - 24 - 112;
  const qreal summaryWidth = metricsLeft - 24 - left;

  // Title row: the count, its wording and the "待补" tag.
  const auto count = store_.allImportCount();
  const QString number = count ? locale.toString(*count) : QStringLiteral("—");
  p.setFont(DS::Font::system(32, QFont::DemiBold, DS::Font::Design::Rounded));
  p.setPen(DS::System::label.current());
  const qreal baseline = card.top() + 18 + 32;
  p.drawText(QPointF(left, baseline), number);
  qreal x = left + QFontMetricsF(p.font()).horizontalAdvance(number) + 8;
  p.setFont(DS::Font::system(13, QFont::Medium));
  const QString suffix = titleSuffix(store_.skipsRAW());
  p.drawText(QPointF(x, baseline), suffix);
  x += QFontMetricsF(p.font()).horizontalAdvance(suffix) + 8;
  p.setFont(DS::Font::system(10, QFont::DemiBold));
  const QString tag = QStringLiteral("待补");
  const QRectF tagRect(x, baseline - 13, QFontMetricsF(p.font()).horizontalAdvance(tag) + 16, 17);
  QPainterPath capsule;
  capsule.addRoundedRect(tagRect, tagRect.height() / 2, tagRect.height() / 2);
  p.fillPath(capsule, DS::Color::accentSoft.current());
  p.setPen(DS::Color::accent.current());
  p.drawText(tagRect, Qt::AlignCenter, tag);

  // Where most of the gap is.
  p.setFont(DS::Font::system(12));
  p.setPen(DS::System::secondaryLabel.current());
  const QString line = breakdown(store_.monthGroups(), store_.folderGroups(), count, store_.skipsRAW());
  p.drawText(QPointF(left, baseline + 22), QFontMetricsF(p.font()).elidedText(line, Qt::ElideRight, summaryWidth));

  // The match bar: never thinner than a sliver.
  const QString matched = QStringLiteral("已匹配 %1%").arg(store_.matchedPercent());
  p.setFont(DS::Font::system(11, QFont::Normal, DS::Font::Design::Monospaced));
  const qreal labelWidth = QFontMetricsF(p.font()).horizontalAdvance(matched);
  const qreal barWidth = std::min<qreal>(390, summaryWidth) - labelWidth - 8;
  const QRectF track(left, baseline + 34, std::max<qreal>(barWidth, 20), 5);
  QPainterPath trackPath;
  trackPath.addRoundedRect(track, 2.5, 2.5);
  QColor trackColor = DS::System::label.current();
  trackColor.setAlphaF(0.08);
  p.fillPath(trackPath, trackColor);
  const QRectF fill(track.left(), track.top(), std::max<qreal>(6, track.width() * store_.matchedPercent() / 100.0), 5);
  QLinearGradient gradient(fill.topLeft(), fill.topRight());
  QColor accent = DS::Color::accent.current();
  gradient.setColorAt(0, accent);
  accent.setAlphaF(0.65);
  gradient.setColorAt(1, accent);
  QPainterPath fillPath;
  fillPath.addRoundedRect(fill, 2.5, 2.5);
  p.fillPath(fillPath, gradient);
  p.setPen(DS::System::secondaryLabel.current());
  p.drawText(QPointF(track.right() + 8, track.bottom() + 1), matched);

  // Three counts.
  const std::pair<QString, qint64> metrics[] = {{QStringLiteral("已匹配"), store_.matchedCount()},
                                                {QStringLiteral("本地照片"), store_.localCount()},
                                                {QStringLiteral("文件夹"), store_.folderCount()}};
  qreal y = card.top() + 36;
  for (const auto& [title, value] : metrics) {
    p.setFont(DS::Font::system(12, QFont::DemiBold, DS::Font::Design::Monospaced));
    p.setPen(DS::System::secondaryLabel.current());
    const QString text = locale.toString(value);
    p.drawText(QPointF(metricsLeft, y), text);
    const qreal w = QFontMetricsF(p.font()).horizontalAdvance(text);
    p.setFont(DS::Font::system(9.5));
    p.setPen(DS::System::tertiaryLabel.current());
    p.drawText(QPointF(metricsLeft + w + 6, y), title);
    y += 22;
  }
}
