#include "MapFloatingGlassOrbMenu.h"

#include "core/TabTourRuntime.h"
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
  auto* collapse = new QToolButton;
  collapse->setAutoRaise(true);
  collapse->setFixedWidth(26);
  collapse->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  collapse->setText(QStringLiteral("»"));
  collapse->setToolTip(QStringLiteral("收起地图工具箱（Esc）"));
  collapse->setAccessibleName(QStringLiteral("收起地图工具箱"));
  collapse->setFocusPolicy(Qt::NoFocus);
  connect(collapse, &QToolButton::clicked, this, &MapFloatingGlassOrbMenu::collapse);
  panelRow->addWidget(collapse);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(8);
  auto* title = new QLabel(QStringLiteral("地图工具箱"));
  title->setFont(DS::Font::system(12, QFont::DemiBold, DS::Font::Design::Rounded));
  column->addWidget(title);
  for (const QString& id : kToolIDs) {
    auto* tool = new QPushButton;
    tool->setFlat(true);
    tool->setFocusPolicy(Qt::NoFocus);
    tool->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 8px;"));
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
  for (const QString& id : kToolIDs) {
    const QString hint = toolHint(id);
    QPushButton* tool = tools_.value(id);
    tool->setEnabled(hint.isEmpty());
    tool->setToolTip(hint);
    hints_.value(id)->setText(hint);
    hints_.value(id)->setVisible(!hint.isEmpty());
  }
  const bool accent = inputs_.isGPSTagging || inputs_.isPlaying;
  orb_->setIcon(QIcon(SymbolRegistry::pixmap(orbSymbol(), 20,
                                             accent ? DS::Color::accent.current() : palette().color(QPalette::WindowText),
                                             devicePixelRatioF())));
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
