#include "MapFloatingGlassOrbMenu.h"

#include "core/TabTourRuntime.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/SymbolRegistry.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QStringList kToolIDs{QStringLiteral("archive"), QStringLiteral("gps"), QStringLiteral("studio"), QStringLiteral("play")};
}

MapFloatingGlassOrbMenu::MapFloatingGlassOrbMenu(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("map.toolbox"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#map\\.toolbox { background: palette(window); border-radius: 23px; }"));
  auto* stack = new QHBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);

  panel_ = new QWidget;
  auto* panelRow = new QHBoxLayout(panel_);
  panelRow->setContentsMargins(0, 0, 0, 0);
  panelRow->setSpacing(0);
  // The strip that folds the panel back into the orb, as tall as the panel, then a divider.
  collapse_ = new QToolButton;
  collapse_->setObjectName(QStringLiteral("map.toolbox.collapse"));
  collapse_->setAutoRaise(true);
  collapse_->setFixedWidth(26);
  collapse_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  collapse_->setIconSize(QSize(11, 11));
  collapse_->setToolTip(QStringLiteral("收起地图工具箱（Esc）"));
  collapse_->setAccessibleName(QStringLiteral("收起地图工具箱"));
  collapse_->setFocusPolicy(Qt::NoFocus);
  connect(collapse_, &QToolButton::clicked, this, &MapFloatingGlassOrbMenu::collapse);
  panelRow->addWidget(collapse_);
  divider_ = new QWidget;
  divider_->setFixedWidth(1);
  divider_->setAttribute(Qt::WA_StyledBackground);
  panelRow->addWidget(divider_);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(8);
  auto* titleRow = new QHBoxLayout;
  titleRow->setContentsMargins(6, 2, 6, 0);
  titleRow->setSpacing(7);
  sparkle_ = new QLabel;
  titleRow->addWidget(sparkle_);
  auto* title = new QLabel(QStringLiteral("地图工具箱"));
  title->setFont(DS::Font::system(12, QFont::DemiBold, DS::Font::Design::Rounded));
  titleRow->addWidget(title);
  titleRow->addStretch(1);
  column->addLayout(titleRow);
  for (const QString& id : kToolIDs) {
    auto* tool = new QPushButton;
    tool->setObjectName(QStringLiteral("map.toolbox.tool.") + id);
    tool->setFlat(true);
    tool->setFocusPolicy(Qt::NoFocus);
    tool->setIconSize(QSize(16, 16));
    connect(tool, &QPushButton::clicked, this, [this, id] { activateTool(id); });
    tools_.insert(id, tool);
    column->addWidget(tool);
    auto* hint = new QLabel;
    hint->setObjectName(QStringLiteral("map.toolbox.hint"));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setFont(DS::Font::system(10));
    hint->setForegroundRole(QPalette::PlaceholderText);
    hint->setContentsMargins(8, 0, 8, 0);
    hint->hide();
    hints_.insert(id, hint);
    column->addWidget(hint);
  }
  panelRow->addLayout(column, 1);
  stack->addWidget(panel_);

  badge_ = new QPushButton;
  badge_->setFlat(true);
  badge_->setFocusPolicy(Qt::NoFocus);
  badge_->setToolTip(QStringLiteral("点击直接补全缺失的 GPS 定位"));
  connect(badge_, &QPushButton::clicked, this, [this] {
    if (onOpenGPSDirect) onOpenGPSDirect();
  });
  stack->addWidget(badge_, 1);
  orb_ = new QToolButton;
  orb_->setAutoRaise(true);
  orb_->setFixedSize(46, 46);
  orb_->setIconSize(QSize(20, 20));
  orb_->setFocusPolicy(Qt::NoFocus);
  orb_->setToolTip(QStringLiteral("打开地图工具箱"));
  orb_->setAccessibleName(QStringLiteral("打开地图工具箱"));
  connect(orb_, &QToolButton::clicked, this, &MapFloatingGlassOrbMenu::expand);
  stack->addWidget(orb_, 0, Qt::AlignBottom);

  // The symbols are drawn in the appearance's colours: drawn again when it changes.
  connect(&Appearance::shared(), &Appearance::changed, this, &MapFloatingGlassOrbMenu::refresh);

  escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape_->setContext(Qt::WindowShortcut);
  connect(escape_, &QShortcut::activated, this, [this] {
    if (!TabTourRuntime::isActive) this->collapse();  // Esc ends a workspace tour first
  });
  refresh();
}

void MapFloatingGlassOrbMenu::setInputs(const Inputs& inputs) {
  inputs_ = inputs;
  refresh();
}

void MapFloatingGlassOrbMenu::setToolUnavailable(const QString& id, const QString& reason) {
  unavailable_.insert(id, reason);
  refresh();
}

void MapFloatingGlassOrbMenu::activateTool(const QString& id) {
  collapse();
  if (unavailable_.contains(id)) return;
  if (id == QLatin1String("archive")) {
    if (inputs_.archiveTripCount >= 1 && onOpenArchive) onOpenArchive();
  } else if (id == QLatin1String("gps")) {
    if (onToggleGPS) onToggleGPS();
  } else if (id == QLatin1String("studio")) {
    if (inputs_.hasDays && onOpenStudio) onOpenStudio();
  } else if (id == QLatin1String("play")) {
    if (inputs_.hasDays && onTogglePlayback) onTogglePlayback();
  }
}

void MapFloatingGlassOrbMenu::expand() {
  expanded_ = true;
  refresh();
}

void MapFloatingGlassOrbMenu::collapse() {
  if (!expanded_) return;
  expanded_ = false;
  refresh();
}

QString MapFloatingGlassOrbMenu::toolTitle(const QString& id) const { return tools_.value(id)->text(); }
bool MapFloatingGlassOrbMenu::toolEnabled(const QString& id) const { return tools_.value(id)->isEnabled(); }

QString MapFloatingGlassOrbMenu::toolHint(const QString& id) const {
  if (unavailable_.contains(id)) return unavailable_.value(id);
  if (id == QLatin1String("archive") && inputs_.archiveTripCount < 1) {
    return inputs_.isReading ? QStringLiteral("正在读取照片，行程整理好后即可查看")
                             : QStringLiteral("还没有行程：连续几天的拍摄会自动归档");
  }
  if ((id == QLatin1String("studio") || id == QLatin1String("play")) && !inputs_.hasDays) {
    if (inputs_.isReading) return QStringLiteral("正在读取拍摄位置，读到后即可使用");
    return id == QLatin1String("studio") ? QStringLiteral("还没有带定位的拍摄日，读到 GPS 后即可绘制")
                                         : QStringLiteral("还没有带定位的拍摄日可以回放");
  }
  return {};
}

QString MapFloatingGlassOrbMenu::toolSymbol(const QString& id) const {
  if (id == QLatin1String("archive")) return QStringLiteral("books.vertical");
  if (id == QLatin1String("gps")) return QStringLiteral("location.viewfinder");
  if (id == QLatin1String("studio")) return QStringLiteral("map.fill");
  if (id == QLatin1String("play")) return inputs_.isPlaying ? QStringLiteral("stop.fill") : QStringLiteral("figure.walk");
  return {};
}

bool MapFloatingGlassOrbMenu::toolSelected(const QString& id) const {
  return (id == QLatin1String("gps") && inputs_.isGPSTagging) || (id == QLatin1String("play") && inputs_.isPlaying);
}

QString MapFloatingGlassOrbMenu::orbSymbol() const {
  if (inputs_.isPlaying) return QStringLiteral("figure.walk");
  if (inputs_.isGPSTagging) return QStringLiteral("location.viewfinder");
  return QStringLiteral("safari");
}

bool MapFloatingGlassOrbMenu::showsBadge() const {
  return !inputs_.isCompact && !expanded_ && !inputs_.isGPSTagging && inputs_.missingGPSBadgeText.has_value();
}

void MapFloatingGlassOrbMenu::refresh() {
  tools_.value("archive")->setText(inputs_.archiveTripCount > 0
                                       ? QStringLiteral("行程档案  %1").arg(inputs_.archiveTripCount)
                                       : QStringLiteral("行程档案"));
  tools_.value("gps")->setText(inputs_.isGPSTagging ? QStringLiteral("退出补定位") : QStringLiteral("补全 GPS"));
  tools_.value("studio")->setText(QStringLiteral("手绘回忆地图"));
  tools_.value("play")->setText(inputs_.isPlaying ? QStringLiteral("停止回放") : QStringLiteral("徒步回放"));
  const qreal ratio = devicePixelRatioF();
  const QColor primary = DS::System::label.current();
  const QColor accentColor = DS::Color::accent.current();
  const auto rgba = [](const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
  };
  // The page refreshes the toolbox often; a sheet set again polishes its widget again.
  const auto style = [](QWidget* w, const QString& sheet) {
    if (w->styleSheet() != sheet) w->setStyleSheet(sheet);
  };
  for (const QString& id : kToolIDs) {
    const QString hint = toolHint(id);
    QPushButton* tool = tools_.value(id);
    tool->setEnabled(hint.isEmpty());
    tool->setToolTip(hint);
    // A selected tool (the studio open, a playback running) is in the accent colour.
    const bool selected = toolSelected(id);
    QIcon icon(SymbolRegistry::pixmap(toolSymbol(id), 16, selected ? accentColor : primary, ratio));
    icon.addPixmap(SymbolRegistry::pixmap(toolSymbol(id), 16, DS::System::tertiaryLabel.current(), ratio), QIcon::Disabled);
    tool->setIcon(icon);
    style(tool, QStringLiteral("QPushButton { text-align: left; padding: 6px 8px; border: none; border-radius: 8px;%1 }"
                               "QPushButton:hover { background: %2; }")
                    .arg(selected ? QStringLiteral(" color: %1; font-weight: 600;").arg(rgba(accentColor)) : QString(),
                         rgba(DS::Color::subtleFill.current())));
    hints_.value(id)->setText(hint);
    hints_.value(id)->setVisible(!hint.isEmpty());
  }
  sparkle_->setPixmap(SymbolRegistry::pixmap(QStringLiteral("sparkles"), 11.5, accentColor, ratio));
  collapse_->setIcon(QIcon(SymbolRegistry::pixmap(QStringLiteral("chevron.right.2"), 11, DS::System::secondaryLabel.current(), ratio)));
  QColor strip = primary;
  strip.setAlphaF(0.035f);
  style(collapse_, QStringLiteral("QToolButton { background: %1; border: none; }").arg(rgba(strip)));
  style(divider_, QStringLiteral("background: %1;").arg(rgba(DS::Color::hairline.current())));
  const bool accent = inputs_.isGPSTagging || inputs_.isPlaying;
  orb_->setIcon(QIcon(SymbolRegistry::pixmap(orbSymbol(), 20, accent ? accentColor : primary, ratio)));
  panel_->setVisible(expanded_);
  orb_->setVisible(!expanded_);
  badge_->setVisible(showsBadge());
  badge_->setText(inputs_.missingGPSBadgeText.value_or(QString()));
  escape_->setEnabled(expanded_);  // while collapsed Esc is left to others
  if (expanded_) {
    // The hints of tools that are off make the panel taller.
    QLayout* rows = panel_->layout();
    const int needed = rows->hasHeightForWidth() ? rows->heightForWidth(258) : rows->sizeHint().height();
    setFixedSize(258, std::max(198, needed));
  } else {
    setFixedSize(showsBadge() ? 196 : 46, 46);
  }
  emit sizeChanged();
}
