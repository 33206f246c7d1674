/*
 * Builds its widgets once and then keeps the changing parts current through refresh(). Segment,
 * export and appearance signals all lead to that one method, which reads the store afresh instead
 * of taking values from the signal. The button does not export by itself: a click goes out as
 * exportRequested, and its busy look follows the store's export state.
 */
#include "LumenAtlasHeaderBar.h"

#include "LumenDimensionSwitcher.h"
#include "LumenLabelTint.h"
#include "NativeLumenAtlasStore.h"

#include "core/UiLocale.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSPillButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QString rgba(const QColor& c) {
  // Writes a colour as style sheet text; opaque red becomes rgba(255,0,0,1.000).
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

}  // namespace

LumenAtlasHeaderBar::LumenAtlasHeaderBar(NativeLumenAtlasStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(26, 14, 26, 14);
  row->setSpacing(16);

  auto* titleBlock = new QVBoxLayout;
  titleBlock->setSpacing(3);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  title_ = new QLabel(QStringLiteral("光影志"), this);
  title_->setFont(DS::Font::tracked(DS::Font::system(20, QFont::DemiBold, DS::Font::Design::Rounded), -0.2));
  tag_ = new QLabel(QStringLiteral("LUMEN ATLAS"), this);
  tag_->setFont(DS::Font::tracked(DS::Font::system(9.5, QFont::Bold, DS::Font::Design::Monospaced), 1.6));
  titleRow->addWidget(title_);
  titleRow->addWidget(tag_, 0, Qt::AlignVCenter);
  titleRow->addStretch(1);
  titleBlock->addLayout(titleRow);
  totals_ = new QLabel(this);
  totals_->setFont(DS::Font::system(11.5));
  titleBlock->addWidget(totals_);
  row->addLayout(titleBlock);
  row->addSpacing(12);
  // The stretch takes the spare width and pushes the switcher and button to the right, while the
  // fixed 12 points keep a gap when there is none to spare.
  row->addStretch(1);

  switcher_ = new LumenDimensionSwitcher(store_, this);
  row->addWidget(switcher_);
  export_ = DSPillButton::primary(QStringLiteral("导出光影年鉴海报"), this, 31);
  export_->setSymbol(QStringLiteral("sparkles.rectangle.stack"));
  export_->setToolTip(QStringLiteral("导出 3:4 美术馆展签风 2x 高清海报，适合分享到小红书或朋友圈"));
  row->addWidget(export_);
  connect(export_, &QPushButton::clicked, this, &LumenAtlasHeaderBar::exportRequested);

  connect(&store_, &NativeLumenAtlasStore::segmentsChanged, this, &LumenAtlasHeaderBar::refresh);
  connect(&store_, &NativeLumenAtlasStore::isExportingPosterChanged, this, &LumenAtlasHeaderBar::refresh);
  connect(&Appearance::shared(), &Appearance::changed, this, &LumenAtlasHeaderBar::refresh);
  // The signals report only later changes, so this first call fills in the totals and colours.
  refresh();
}

QString LumenAtlasHeaderBar::totalsText() const { return totals_->text(); }

void LumenAtlasHeaderBar::refresh() {
  // Colours are resolved to plain values for the current appearance, so the labels need this
  // method again after each switch between light and dark.
  const bool dark = Appearance::shared().isDark();
  LumenLabelTint::apply(title_, DS::System::label.resolve(dark));
  tag_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 2px 7px; }")
                          .arg(rgba(DS::Color::accent.resolve(dark)), rgba(DS::Color::accentSoft.resolve(dark))));
  totals_->setText(UiLocale::locale().toString(store_.totalPhotos()) + QStringLiteral(" 次快门凝结 · ") + store_.sizeText() +
                   QStringLiteral(" 本地图库记忆光谱 · 100% 离线光学绘制"));
  LumenLabelTint::apply(totals_, DS::System::secondaryLabel.resolve(dark));
  const bool busy = store_.isExportingPoster();
  // Disabled for the length of an export, so a second click cannot ask for another.
  export_->setEnabled(!busy);
  export_->setText(busy ? QStringLiteral("渲染展签中…") : QStringLiteral("导出光影年鉴海报"));
  // While it renders, a small spinner in the label's white turns where the symbol stands.
  export_->setBusy(busy);
}

void LumenAtlasHeaderBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool dark = Appearance::shared().isDark();
  QColor material = DS::System::ultraThinMaterial.resolve(dark);
  // Scales the material's own alpha instead of replacing it, so a difference between the light and
  // dark material is kept.
  material.setAlphaF(material.alphaF() * 0.65f);
  p.fillRect(rect(), material);
  // Painted after the material, on the lowest half point of the bar.
  p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), DS::Color::hairline.resolve(dark));
}
