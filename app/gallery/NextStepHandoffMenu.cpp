#include "NextStepHandoffMenu.h"

#include "GalleryWidgetStyle.h"

#include "core/CrossModuleHandoffCoordinator.h"
#include "design/SymbolRegistry.h"
#include "design/DS.h"
#include "design/DSInk.h"

#include <QMenu>

NextStepHandoffMenu::NextStepHandoffMenu(HandoffSource source, QString label, PathsProvider pathsProvider,
                                         bool compact, QWidget* parent, qreal height)
    : DSPillButton(Kind::Secondary, QString(), parent),
      source_(source),
      label_(std::move(label)),
      pathsProvider_(std::move(pathsProvider)),
      compact_(compact),
      menu_(new QMenu(this)) {
  setPillHeight(height);
  setSymbol(QStringLiteral("arrowshape.turn.up.right"));
  setToolTip(QStringLiteral("将当前保留或选中的集合交接给下一个工作区处理（绝不自动删图或写 EXIF）"));
  // A row of its own, sized for its text: a menu section of this style is a thin rule that
  // cut the words in half.
  header_ = menu_->addAction(QString());
  header_->setEnabled(false);
  QFont bold = header_->font();
  bold.setWeight(QFont::DemiBold);
  header_->setFont(bold);
  menu_->addSeparator();
  for (HandoffTarget target : HandoffTargets::allCases()) {
    QAction* entry = menu_->addAction(HandoffTargets::menuTitle(target));
    entry->setData(HandoffTargets::systemImage(target));
    connect(entry, &QAction::triggered, this, [this, target] { send(target); });
  }
  setMenu(menu_);
  setCount(0);
  DSInk::follow(this, [this] { paintMenu(); });
}

void NextStepHandoffMenu::setMenuColors(const DSMenu::Colors& colors) {
  menuColors_ = colors;
  paintMenu();
}

void NextStepHandoffMenu::paintMenu() {
  const DSMenu::Colors colors = menuColors_.value_or(DSMenu::appearanceColors());
  DSMenu::setColors(*menu_, colors);
  for (QAction* entry : menu_->actions()) {
    if (const QString symbol = entry->data().toString(); !symbol.isEmpty())
      entry->setIcon(QIcon(SymbolRegistry::pixmap(symbol, 14, colors.ink, devicePixelRatioF())));
  }
}

QString NextStepHandoffMenu::title(qint64 count, bool compact) {
  return compact ? QStringLiteral("下一步…") : QStringLiteral("下一步… (%1)").arg(count);
}

QString NextStepHandoffMenu::sectionHeader(qint64 count) { return QStringLiteral("发送选中集合（%1 项）至").arg(count); }

void NextStepHandoffMenu::setCount(qint64 count) {
  if (count == count_) return;
  count_ = count;
  setText(title(count, compact_));
  header_->setText(sectionHeader(count));
  setEnabled(count >= 1);
  GalleryWidgetStyle::setOpacity(this, count >= 1 ? 1 : 0.45);
}

void NextStepHandoffMenu::send(HandoffTarget target) {
  CrossModuleHandoffCoordinator::shared().dispatch(source_, target, label_, pathsProvider_());
}
