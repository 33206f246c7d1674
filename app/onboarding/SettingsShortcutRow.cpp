#include "SettingsShortcutRow.h"

#include "OnboardingPageParts.h"
#include "SettingsAppTile.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSFocusRing.h"
#include "design/SymbolRegistry.h"
#include "design/ToneLabel.h"
#include "gallery/GallerySymbolView.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

using namespace OnboardingPageParts;

SettingsShortcutRow::SettingsShortcutRow(const NativeLauncherApp& app, bool canRemove, QWidget* parent)
    : QWidget(parent), app_(app) {
  setAcceptDrops(true);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 2, 0, 2);
  row->setSpacing(11);
  row->addWidget(new SettingsAppTile(app, 30));
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  names->addWidget(text(app.name, 12.5, QFont::Medium, DS::System::label, false));
  ToneLabel* path = text(app.bundlePath, 10, QFont::Normal, DS::System::secondaryLabel, false);
  path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  path->setText(path->fontMetrics().elidedText(app.bundlePath, Qt::ElideMiddle, 380));
  names->addWidget(path);
  row->addLayout(names, 1);
  row->addSpacing(8);
  handle_ = new GallerySymbolView(QStringLiteral("line.3.horizontal"), 12, DS::System::secondaryLabel, QSize(22, 22));
  handle_->setToolTip(QStringLiteral("按住三条横线拖动排序"));
  handle_->setCursor(Qt::OpenHandCursor);
  handle_->installEventFilter(this);
  row->addWidget(handle_);
  remove_ = new QToolButton;
  remove_->setAutoRaise(true);
  remove_->setFocusPolicy(Qt::TabFocus);  // reached with Tab, never taken by a click
  DSFocusRing::setShape(remove_, DSFocusRing::kCapsule);
  const auto paintRemove = [this] {
    remove_->setIcon(QIcon(SymbolRegistry::pixmap(QStringLiteral("minus.circle"), 14, DS::System::secondaryLabel.current(),
                                                  devicePixelRatioF())));
  };
  paintRemove();
  connect(&Appearance::shared(), &Appearance::changed, remove_, paintRemove);  // drawn in the appearance's colour
  remove_->setEnabled(canRemove);
  remove_->setToolTip(canRemove ? QStringLiteral("从动作面板移除") : QStringLiteral("至少保留一个快捷应用"));
  connect(remove_, &QToolButton::clicked, this, [this] { emit removeRequested(app_.bundlePath); });
  row->addWidget(remove_);
}

bool SettingsShortcutRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != handle_) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonPress) {
    pressAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
  } else if (event->type() == QEvent::MouseMove && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)) {
    if ((static_cast<QMouseEvent*>(event)->position().toPoint() - pressAt_).manhattanLength() <
        QApplication::startDragDistance()) {
      return true;
    }
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setText(app_.id);
    drag->setMimeData(data);
    drag->setPixmap(grab());
    drag->exec(Qt::MoveAction);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void SettingsShortcutRow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasText()) event->acceptProposedAction();
}

void SettingsShortcutRow::dropEvent(QDropEvent* event) {
  const QString source = event->mimeData()->text();
  // A row dropped on itself changes nothing and reports no move.
  if (source.isEmpty() || source == app_.id) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  emit moveRequested(source, app_.id);
}
