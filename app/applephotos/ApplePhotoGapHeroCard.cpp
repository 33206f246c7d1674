#include "ApplePhotoGapHeroCard.h"

#include "applephotos/NativeApplePhotosStore.h"

#include "core/UiLocale.h"
#include "design/DS.h"
#include "design/DSLayoutStyle.h"
#include "design/DSOdometerCounter.h"
#include "design/DSPillButton.h"
#include "design/DSSwitch.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr qreal kPadH = 22;
constexpr qreal kPadV = 18;
constexpr qreal kColumnGap = 24;
constexpr qreal kSummarySpacing = 7;

QFont countFont() { return DS::Font::system(32, QFont::DemiBold, DS::Font::Design::Rounded); }
QFont suffixFont() { return DS::Font::system(13, QFont::Medium); }
QFont metricValueFont() { return DS::Font::system(12, QFont::DemiBold, DS::Font::Design::Monospaced); }

// The largest group; the earlier one on equal counts.
const ApplePhotoGroup* largest(const std::vector<ApplePhotoGroup>& groups) {
  const ApplePhotoGroup* best = nullptr;
  for (const ApplePhotoGroup& group : groups) {
    if (!best || group.count > best->count) best = &group;
  }
  return best;
}

// Places a widget whose shadow reaches beyond its layout rect so that the visible part's top
// right corner sits at `topRight`.
void placeVisible(QWidget* w, QPointF topRight) {
  const QMargins room = DSLayoutStyle::room(w);
  const QSize size = w->sizeHint();
  w->setGeometry(static_cast<int>(std::round(topRight.x())) - size.width() + room.right(),
                 static_cast<int>(std::round(topRight.y())) - room.top(), size.width(), size.height());
}

qreal visibleHeight(const QWidget* w) {
  const QMargins room = DSLayoutStyle::room(w);
  return w->sizeHint().height() - room.top() - room.bottom();
}

}  // namespace

ApplePhotoGapHeroCard::ApplePhotoGapHeroCard(NativeApplePhotosStore& store, QWidget* parent)
    : DSSurfaceFrame(DSSurface::heroCard(18), parent), store_(store) {
  setObjectName(QStringLiteral("applePhotos.hero"));
  count_ = new DSOdometerCounter(0, this);
  count_->setObjectName(QStringLiteral("applePhotos.hero.count"));
  count_->setFont(countFont());
  count_->setColor(DS::System::label);
  count_->setAttribute(Qt::WA_TransparentForMouseEvents);
  import_ = DSPillButton::primary(QStringLiteral("全部导入"), this, 32);
  import_->setObjectName(QStringLiteral("applePhotos.hero.import"));
  import_->setSymbol(QStringLiteral("arrow.down.to.line.compact"));
  import_->setLabelFont(DS::Font::system(12, QFont::DemiBold));
  import_->setHorizontalPadding(import_->horizontalPadding() + 4);
  import_->setToolTip(QStringLiteral("批量写入系统相册，不移动原文件，可随时停止"));
  raw_ = new DSSwitch(QStringLiteral("跳过 RAW"), this);
  raw_->setObjectName(QStringLiteral("applePhotos.hero.skipRAW"));
  raw_->setFont(DS::Font::micro());
  raw_->setToolTip(QStringLiteral("在照片和分组中隐藏 RAW，并从导入中跳过"));
  raw_->setAccessibleDescription(raw_->toolTip());
  raw_->setChecked(store_.skipsRAW());
  const QMargins room = DSLayoutStyle::room(this);
  const qreal column = titleLine() + kSummarySpacing + DS::Font::lineHeight(DS::Font::caption()) + kSummarySpacing +
                       std::max<qreal>(5, DS::Font::lineHeight(DS::Font::mono()));
  setFixedHeight(static_cast<int>(std::ceil(2 * kPadV + column)) + room.top() + room.bottom());
  // While importing the button stops the run.
  connect(import_, &DSPillButton::clicked, this, [this] {
    if (store_.isImporting()) {
      store_.cancelImport();
    } else {
      store_.importAllMissing();
    }
  });
  connect(raw_, &DSSwitch::toggled, this, [this](bool on) {
    if (on != store_.skipsRAW()) store_.setSkipsRAW(on);
  });
}

qreal ApplePhotoGapHeroCard::titleLine() const { return DS::Font::lineHeight(countFont()); }

qreal ApplePhotoGapHeroCard::titleTop() const {
  const qreal column = titleLine() + kSummarySpacing + DS::Font::lineHeight(DS::Font::caption()) + kSummarySpacing +
                       std::max<qreal>(5, DS::Font::lineHeight(DS::Font::mono()));
  return card().center().y() - column / 2;
}

void ApplePhotoGapHeroCard::refresh(const QString& allImportTitle) {
  const QLocale locale = UiLocale::locale();
  const bool importing = store_.isImporting();
  if (importing) {
    import_->setText(QStringLiteral("正在导入 ") + locale.toString(store_.importedCount()) + QLatin1Char('/') +
                     locale.toString(store_.importTotal()));
    import_->setEnabled(!store_.importCancelRequested());
  } else {
    import_->setText(allImportTitle);
    import_->setEnabled(store_.canStartImport() && store_.allImportCount() != 0);
  }
  import_->setBusy(importing);
  if (raw_->isChecked() != store_.skipsRAW()) raw_->setChecked(store_.skipsRAW());
  raw_->setEnabled(!importing);
  const auto count = store_.allImportCount();
  count_->setVisible(count.has_value());
  if (count) count_->setValue(*count);
  place();
  update();
}

void ApplePhotoGapHeroCard::resizeEvent(QResizeEvent* event) {
  DSSurfaceFrame::resizeEvent(event);
  place();
}

void ApplePhotoGapHeroCard::place() {
  const QRectF c = card();
  const qreal right = c.right() - kPadH;
  const qreal actions = visibleHeight(import_) + 6 + raw_->sizeHint().height();
  const qreal top = c.center().y() - actions / 2;
  placeVisible(import_, QPointF(right, top));
  placeVisible(raw_, QPointF(right, top + visibleHeight(import_) + 6));
  const QSize size = count_->sizeHint();
  count_->setGeometry(static_cast<int>(c.left() + kPadH), static_cast<int>(std::round(titleTop())), size.width(),
                      size.height());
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

qreal ApplePhotoGapHeroCard::matchWidth(qreal trackWidth, int matchedPercent) {
  return std::max<qreal>(6, trackWidth * matchedPercent / 100.0);
}

void ApplePhotoGapHeroCard::paintEvent(QPaintEvent* event) {
  DSSurfaceFrame::paintEvent(event);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QLocale locale = UiLocale::locale();
  const QRectF c = card();
  const qreal left = c.left() + kPadH;
  const qreal actionsLeft = c.right() - kPadH - std::max<qreal>(kActionsWidth, import_->width());
  const qreal metricsLeft = actionsLeft - kColumnGap - kMetricsWidth;
  const qreal summaryWidth = std::max<qreal>(40, metricsLeft - kColumnGap - left);

  // Title row on one baseline: the count, its wording and the "待补" tag.
  const qreal top = titleTop();
  const qreal baseline = top + DS::Font::baselineCentredOn(countFont(), titleLine() / 2);
  const auto count = store_.allImportCount();
  qreal x = left;
  if (count) {
    x += count_->sizeHint().width();
  } else {
    p.setFont(countFont());
    p.setPen(DS::System::label.current());
    p.drawText(QPointF(left, baseline), QStringLiteral("—"));
    x += QFontMetricsF(countFont()).horizontalAdvance(QStringLiteral("—"));
  }
  x += 8;
  p.setFont(suffixFont());
  p.setPen(DS::System::label.current());
  const QString suffix = titleSuffix(store_.skipsRAW());
  p.drawText(QPointF(x, baseline), suffix);
  x += QFontMetricsF(suffixFont()).horizontalAdvance(suffix) + 8;
  const QFont tagFont = DS::Font::micro();
  const QFontMetricsF tagMetrics(tagFont);
  const QString tag = QStringLiteral("待补");
  const QRectF tagRect(x, baseline - tagMetrics.ascent() - 2.5, tagMetrics.horizontalAdvance(tag) + 16,
                       tagMetrics.ascent() + tagMetrics.descent() + 5);
  QPainterPath capsule;
  capsule.addRoundedRect(tagRect, tagRect.height() / 2, tagRect.height() / 2);
  p.fillPath(capsule, DS::Color::accentSoft.current());
  p.setFont(tagFont);
  p.setPen(DS::Color::accent.current());
  p.drawText(QPointF(x + 8, baseline), tag);

  // Where most of the gap is.
  qreal y = top + titleLine() + kSummarySpacing;
  const QFont caption = DS::Font::caption();
  p.setFont(caption);
  p.setPen(DS::System::secondaryLabel.current());
  const QString line = breakdown(store_.monthGroups(), store_.folderGroups(), count, store_.skipsRAW());
  p.drawText(QRectF(left, y, summaryWidth, DS::Font::lineHeight(caption)), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(caption).elidedText(line, Qt::ElideRight, summaryWidth));
  y += DS::Font::lineHeight(caption) + kSummarySpacing;

  // The match bar and its percentage, at most 390 wide together.
  const QFont mono = DS::Font::mono();
  const qreal monoLine = std::max<qreal>(5, DS::Font::lineHeight(mono));
  const QString matched = QStringLiteral("已匹配 %1%").arg(store_.matchedPercent());
  const qreal labelWidth = QFontMetricsF(mono).horizontalAdvance(matched);
  const qreal trackWidth = std::max<qreal>(std::min<qreal>(390, summaryWidth) - labelWidth - 8, 20);
  const QRectF track(left, y + monoLine / 2 - 2.5, trackWidth, 5);
  QPainterPath trackPath;
  trackPath.addRoundedRect(track, 2.5, 2.5);
  QColor trackColor = DS::System::label.current();
  trackColor.setAlphaF(0.08);
  p.fillPath(trackPath, trackColor);
  const QRectF fill(track.left(), track.top(), matchWidth(track.width(), store_.matchedPercent()), 5);
  QLinearGradient gradient(fill.topLeft(), fill.topRight());
  QColor accent = DS::Color::accent.current();
  gradient.setColorAt(0, accent);
  accent.setAlphaF(0.65);
  gradient.setColorAt(1, accent);
  QPainterPath fillPath;
  fillPath.addRoundedRect(fill, 2.5, 2.5);
  p.fillPath(fillPath, gradient);
  p.setFont(mono);
  p.setPen(DS::System::secondaryLabel.current());
  p.drawText(QRectF(track.right() + 8, y, labelWidth + 1, monoLine), Qt::AlignLeft | Qt::AlignVCenter, matched);

  // Three counts, each on one baseline with its title.
  const std::pair<QString, qint64> metrics[] = {{QStringLiteral("已匹配"), store_.matchedCount()},
                                                {QStringLiteral("本地照片"), store_.localCount()},
                                                {QStringLiteral("文件夹"), store_.folderCount()}};
  const qreal metricLine = DS::Font::lineHeight(metricValueFont());
  qreal metricTop = c.center().y() - (3 * metricLine + 2 * 5) / 2;
  for (const auto& [title, value] : metrics) {
    const qreal metricBaseline = metricTop + DS::Font::baselineCentredOn(metricValueFont(), metricLine / 2);
    p.setFont(metricValueFont());
    p.setPen(DS::System::secondaryLabel.current());
    const QString text = locale.toString(value);
    p.drawText(QPointF(metricsLeft, metricBaseline), text);
    const qreal w = QFontMetricsF(metricValueFont()).horizontalAdvance(text);
    p.setFont(DS::Font::system(9.5));
    p.setPen(DS::System::tertiaryLabel.current());
    p.drawText(QPointF(metricsLeft + w + 6, metricBaseline), title);
    metricTop += metricLine + 5;
  }
}
