/*
 * Draws the left column and keeps its row lists and footer in step with two inputs: the state
 * handed in through setState, and the engine's statistics and phase. Either kind of change ends in
 * refresh, which builds the rows anew through NativeSidebarRows. Choices travel the other way, as
 * signals. The selection in state_ changes only through setState, so the owner must answer a
 * signal with a new state for the marked row to move.
 */
#include "NativeSidebar.h"

#include "design/NativeDockMagnificationList.h"
#include "OrvaneAppIcon.h"
#include "SidebarStorageFooter.h"
#include "design/ToneLabel.h"

#include "core/NativeEngine.h"
#include "design/Appearance.h"
#include "design/ColorMix.h"
#include "design/DS.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The brand block: the icon tile, "Orvane" with its "AI" badge, and "本地摄影工作台".
class SidebarBrandHeader : public QWidget {
 public:
  explicit SidebarBrandHeader(QWidget* parent) : QWidget(parent) {
    // 14 above the tile, the 34 tile itself and 10 below it, 58 in all; paintEvent relies on the
    // same 14 and 34.
    setFixedHeight(14 + 34 + 10);
    connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF tile(14, 14, 34, 34);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 9, 9);
    p.fillPath(tilePath, DS::Color::accentAmbient.current());
    // The 28 icon shares the tile's centre at (31, 31), so it spans 17 to 45 and leaves a frame of
    // 3 on each side.
    const QRectF iconRect(tile.center().x() - 14, tile.center().y() - 14, 28, 28);
    // A soft shadow under the icon, 1.5 down.
    p.setPen(Qt::NoPen);
    p.setBrush(DS::Color::ambientShadow.current());
    p.drawRoundedRect(iconRect.translated(0, 1.5).adjusted(3, 3, -3, -3), 7, 7);
    OrvaneAppIcon::icon().paint(&p, iconRect.toRect());

    const qreal textX = tile.right() + 11;
    const QFont nameFont = DS::Font::tracked(DS::Font::system(14, QFont::DemiBold), -0.2);
    const QFont badgeFont = DS::Font::tracked(DS::Font::system(9, QFont::Bold), 0.6);
    const QFont subFont = DS::Font::system(10, QFont::Medium);
    const qreal nameHeight = DS::Font::lineHeight(nameFont);
    const qreal subHeight = DS::Font::lineHeight(subFont);
    // The two text lines and the 1.5 between them are centred on the tile as one block. With line
    // heights of 17 and 12 the block is 30.5 high, so it starts at 31 - 15.25 = 15.75.
    const qreal top = tile.center().y() - (nameHeight + 1.5 + subHeight) / 2;

    const QString name = QStringLiteral("Orvane");
    p.setFont(nameFont);
    p.setPen(DS::System::label.current());
    p.drawText(QPointF(textX, DS::Font::baselineCentredOn(nameFont, top + nameHeight / 2)), name);
    const qreal nameWidth = QFontMetricsF(nameFont).horizontalAdvance(name);

    const QString badge = QStringLiteral("AI");
    const qreal badgeWidth = QFontMetricsF(badgeFont).horizontalAdvance(badge) + 10;
    const qreal badgeHeight = DS::Font::lineHeight(badgeFont) + 3;
    // The badge sits 6 after the measured end of the name and is centred on the name's line, not
    // on the whole block. Its width already includes 10 of padding, 5 at each end.
    const QRectF badgeRect(textX + nameWidth + 6, top + (nameHeight - badgeHeight) / 2, badgeWidth, badgeHeight);
    QPainterPath capsule;
    capsule.addRoundedRect(badgeRect, badgeHeight / 2, badgeHeight / 2);
    p.fillPath(capsule, DS::Color::accentSoft.current());
    p.setPen(QPen(DS::Color::accentBorder.current(), 0.5));
    p.drawPath(capsule);
    p.setFont(badgeFont);
    p.setPen(DS::Color::accent.current());
    p.drawText(badgeRect, Qt::AlignCenter, badge);

    p.setFont(subFont);
    p.setPen(DS::System::secondaryLabel.current());
    const qreal subCentre = top + nameHeight + 1.5 + subHeight / 2;
    p.drawText(QPointF(textX, DS::Font::baselineCentredOn(subFont, subCentre)), QStringLiteral("本地摄影工作台"));
  }
};

}  // namespace

NativeSidebar::NativeSidebar(NativeEngine& engine, QWidget* parent)
    : QWidget(parent),
      engine_(engine),
      workspaces_(new NativeDockMagnificationList),
      sources_(new NativeDockMagnificationList),
      categories_(new NativeDockMagnificationList),
      footer_(new SidebarStorageFooter) {
  setMinimumWidth(kMinimumWidth);
  setMaximumWidth(kMaximumWidth);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new SidebarBrandHeader(this));

  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* sections = new QVBoxLayout(content);
  sections->setContentsMargins(10, 6, 10, 10);
  sections->setSpacing(14);
  sections->addWidget(section(QStringLiteral("工作区"), workspaces_));
  sections->addWidget(section(QStringLiteral("按来源浏览"), sources_));
  sections->addWidget(section(QStringLiteral("按场景浏览"), categories_));
  sections->addStretch(1);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("sidebarScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // Both bars are hidden, yet the column still scrolls with the wheel when its sections are taller
  // than the window.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(content);
  layout->addWidget(scroll, 1);
  // Added to the outer layout and not to the scrolled content, so the totals stay in view while
  // the lists move.
  layout->addWidget(footer_);

  connect(footer_, &SidebarStorageFooter::openDataFolderRequested, &engine_, &NativeEngine::openDataFolder);
  connect(&engine_, &NativeEngine::statsChanged, this, &NativeSidebar::refresh);
  // The phase matters as well as the figures, because refresh passes the engine's readiness to the
  // source and scene lists.
  connect(&engine_, &NativeEngine::phaseChanged, this, &NativeSidebar::refresh);
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
  // The first fill has to happen here: setState returns early for a state equal to the default
  // one, which would leave the lists empty.
  refresh();
}

// Puts a small heading over a list and makes both children of the returned box. The list's height
// is not set here; refresh fixes it whenever the rows change.
QWidget* NativeSidebar::section(const QString& title, NativeDockMagnificationList* list) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* label = new ToneLabel(title, DS::Font::system(10.5, QFont::DemiBold), DS::System::tertiaryLabel);
  label->setContentsMargins(9, 0, 9, 3);
  layout->addWidget(label);
  layout->addWidget(list);
  return box;
}

void NativeSidebar::setState(const NativeSidebarState& state) {
  // Compares every field, the fallback statistics included, so the owner may call this freely; an
  // unchanged state does not rebuild the rows.
  if (state == state_) return;
  state_ = state;
  refresh();
}

// The result may be state_.fallbackStats itself and not a copy, so the figures behind the
// reference change with the next setState.
const NativeStats& NativeSidebar::statsInUse() const { return NativeSidebarRows::statsInUse(state_, engine_.stats()); }

void NativeSidebar::refresh() {
  const NativeStats& stats = statsInUse();
  const bool ready = engine_.phase().isReady();
  // The workspace list gets a constant true where the other two get the engine's readiness, so
  // this flag does not follow the service's phase. An id that names no tab is dropped without a
  // signal.
  workspaces_->setItems(NativeSidebarRows::workspaceItems(state_, stats), true, [this](const QString& id) {
    if (const auto tab = NativeTabs::fromRawValue(id)) emit tabChosen(*tab);
  });
  sources_->setItems(NativeSidebarRows::sourceItems(state_, stats), ready,
                     [this](const QString& id) { emit sourceChosen(id); });
  categories_->setItems(NativeSidebarRows::categoryItems(state_, stats), ready,
                        [this](const QString& id) { emit categoryChosen(id); });
  for (auto* list : {workspaces_, sources_, categories_}) {
    // Each list is fixed to the height its row count asks for, so the column scrolls as a whole.
    // It must follow setItems, since the count may have changed: the total row and four sources,
    // for example, ask for the height of 5 rows.
    list->setFixedHeight(int(NativeDockMagnificationList::preferredHeight(int(list->items().size()))));
  }
  footer_->setValues(stats, state_.photographyOnly, state_.isAISceneRunning);
}

void NativeSidebar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // A thin material with the canvas over it at 0.62.
  p.fillRect(rect(), DS::System::ultraThinMaterial.current());
  p.fillRect(rect(), ColorMix::faded(DS::Color::canvas.current(), 0.62f));
  // A line half a unit wide along the right edge, towards the detail column; at a width of 248 it
  // covers 247.5 to 248.
  p.fillRect(QRectF(width() - 0.5, 0, 0.5, height()), DS::Color::hairline.current());
}
