/*
 * Draws the bottom import bar and turns its main button into the matching import request. The
 * owner passes a Context to refresh(), which stores it and sets the widgets from it and the
 * store's present state. primary() and statusText() hold the choice of target and wording; a click
 * asks primary() again, so label and action follow one rule. Nothing here listens to the store, so
 * refresh() must be called after a change that should show.
 */
#include "ApplePhotoImportFooter.h"

#include "applephotos/ApplePhotoSheetParts.h"
#include "applephotos/NativeApplePhotosStore.h"

#include "core/UiLocale.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSPillButton.h"
#include "design/ToneLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

// The first case that applies wins, so a selection made inside a handoff is imported alone.
// Changing the order changes both the button's title and what importPrimary() sends.
ApplePhotoImportFooter::Primary ApplePhotoImportFooter::primary(const NativeApplePhotosStore& store, const Context& c) {
  const QLocale l = UiLocale::locale();
  const bool can = store.canStartImport();
  const bool handoff = store.handoffScopedItems().has_value();
  Primary p;
  if (!c.selectedItems.empty()) {
    // The number is what the store counts as importable, not the size of the selection: with 5
    // photos selected and a count of 3 the title says 3, and with 0 the button is disabled. The
    // import-all pill is withheld while a handoff is set.
    const qint64 n = store.importCount(c.selectedItems);
    p = {Target::Selection, QStringLiteral("导入选中 ") + l.toString(n) + QStringLiteral(" 张"), can && n > 0, !handoff};
  } else if (handoff) {
    const qint64 n = store.importCount(*store.handoffScopedItems());
    p = {Target::Handoff, QStringLiteral("导入流转 ") + l.toString(n) + QStringLiteral(" 张"), can && n > 0, false};
  } else if (c.activeGroupID) {
    // An ID can be set while the group itself is absent; the count is then 0 and the button
    // disabled.
    const qint64 n = c.activeGroup ? c.activeGroup->count : 0;
    p = {Target::Group, QStringLiteral("整组导入 ") + l.toString(n) + QStringLiteral(" 张"), can && n > 0, true};
  } else {
    // Only a count equal to 0 disables this one. The pill is not offered because this button
    // already imports everything.
    p = {Target::All, c.allImportTitle, can && store.allImportCount() != 0, false};
  }
  return p;
}

// The idle text; refresh() shows the run's counts instead during an import. A handoff comes before
// an open group, as in primary(), but a selection has no influence here.
QString ApplePhotoImportFooter::statusText(const NativeApplePhotosStore& store, const Context& c) {
  const QLocale l = UiLocale::locale();
  if (const auto& scoped = store.handoffScopedItems()) {
    return QStringLiteral("流转筛选 ") + l.toString(store.importCount(*scoped)) + QStringLiteral(" 张可导入");
  }
  if (c.activeGroupID) return QStringLiteral("当前分组 ") + l.toString(c.visibleTotal.value_or(0)) + QStringLiteral(" 张");
  if (store.isLoadingMore()) return QStringLiteral("正在加载更多…");
  return c.gridCountText;
}

ApplePhotoImportFooter::ApplePhotoImportFooter(NativeApplePhotosStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("applePhotos.footer"));
  setFixedHeight(48);
  spinner_ = new DSActivitySpinner(14, DS::System::secondaryLabel.current(), this);
  const QFont mono = DS::Font::system(10, QFont::Medium, DS::Font::Design::Monospaced);
  status_ = new ToneLabel(QString(), mono, DS::System::secondaryLabel, this);
  status_->setObjectName(QStringLiteral("applePhotos.footer.status"));
  loadMore_ = new QPushButton(QStringLiteral("加载更多"), this);
  loadMore_->setObjectName(QStringLiteral("applePhotos.footer.loadMore"));
  loadMore_->setFlat(true);
  loadMore_->setFont(DS::Font::system(10, QFont::Medium));
  loadMore_->setCursor(Qt::PointingHandCursor);
  loadMore_->setFocusPolicy(Qt::TabFocus);
  notice_ = new ToneLabel(QString(), DS::Font::system(10), DS::System::secondaryLabel, this);
  notice_->setObjectName(QStringLiteral("applePhotos.footer.notice"));
  error_ = new ToneLabel(QString(), DS::Font::system(10), DS::Color::danger, this);
  error_->setObjectName(QStringLiteral("applePhotos.footer.error"));
  // Ignored drops the labels' own width from the layout, so a long message cannot widen the bar.
  // They live on the stretch shares below, 2 each against 1 for the spacer, and refresh() puts the
  // full text in the tooltip.
  for (ToneLabel* label : {notice_, error_}) label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  stop_ = DSPillButton::scroll(QStringLiteral("停止导入"), this, 30);
  importAll_ = DSPillButton::scroll(QString(), this, 30);
  primary_ = DSPillButton::primary(QString(), this, 30);
  primary_->setObjectName(QStringLiteral("applePhotos.footer.primary"));
  primary_->setToolTip(QStringLiteral("导入系统相册，不移动原文件"));
  for (QWidget* w : std::initializer_list<QWidget*>{stop_, importAll_, primary_}) w->setFocusPolicy(Qt::TabFocus);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(22, 0, 22, 0);
  row->setSpacing(10);
  row->addWidget(spinner_);
  row->addWidget(status_);
  row->addWidget(loadMore_);
  row->addStretch(1);
  row->addWidget(notice_, 2);
  row->addWidget(error_, 2);
  row->addWidget(stop_);
  row->addWidget(importAll_);
  row->addWidget(primary_);

  connect(loadMore_, &QPushButton::clicked, this, [this] { store_.loadMore(); });
  connect(stop_, &DSPillButton::clicked, this, [this] { store_.cancelImport(); });
  connect(importAll_, &DSPillButton::clicked, this, [this] { store_.importAllMissing(); });
  connect(primary_, &DSPillButton::clicked, this, &ApplePhotoImportFooter::importPrimary);
}

void ApplePhotoImportFooter::importPrimary() {
  // What the footer showed when it was drawn.
  switch (primary(store_, context_).target) {
    case Target::Selection:
      store_.requestImport(context_.selectedItems, QStringLiteral("选中照片"));
      break;
    case Target::Handoff:
      // primary() returns this target only when the optional had a value, so the dereference needs
      // no check of its own.
      store_.requestImport(*store_.handoffScopedItems(), QStringLiteral("流转集合"));
      break;
    case Target::Group:
      if (context_.activeGroup) store_.requestImport(context_.activeGroup->items, context_.activeGroup->title);
      break;
    case Target::All:
      store_.importAllMissing();
      break;
  }
}

// The context is stored first because statusText(), primary() and the import-all title read the
// stored copy; a later click uses it as well.
void ApplePhotoImportFooter::refresh(Context context) {
  context_ = std::move(context);
  const QLocale l = UiLocale::locale();
  const bool importing = store_.isImporting();
  const bool handoff = store_.handoffScopedItems().has_value();
  spinner_->setVisible(importing);
  status_->setText(importing ? store_.importLabel() + QStringLiteral(" · ") + l.toString(store_.importedCount()) + QLatin1Char('/') +
                                   l.toString(store_.importTotal())
                             : statusText(store_, context_));
  status_->setTone(importing ? DS::System::label : DS::System::secondaryLabel);
  // Setting a style sheet makes Qt restyle the widget, so it is done only when the text differs.
  if (const QString sheet = ApplePhotoSheetParts::linkStyleSheet(); loadMore_->styleSheet() != sheet) loadMore_->setStyleSheet(sheet);
  loadMore_->setVisible(!importing && !handoff && !context_.activeGroupID && store_.hasMore() && !store_.isLoadingMore());
  notice_->setVisible(!importing && store_.notice().has_value());
  // Set even while hidden; a notice that has gone leaves an empty string, so no old message stays
  // behind.
  notice_->setText(store_.notice().value_or(QString()));
  notice_->setToolTip(notice_->text());
  error_->setVisible(!importing && store_.errorMessage().has_value());
  error_->setText(store_.errorMessage().value_or(QString()));
  error_->setToolTip(error_->text());
  stop_->setVisible(importing);
  // Once a stop is requested the button stays visible but disabled until the run ends.
  stop_->setEnabled(!store_.importCancelRequested());
  const Primary p = primary(store_, context_);
  importAll_->setVisible(!importing && p.offersImportAll);
  importAll_->setText(context_.allImportTitle);
  importAll_->setEnabled(store_.canStartImport() && store_.allImportCount() != 0);
  primary_->setVisible(!importing);
  primary_->setText(p.title);
  primary_->setSymbol(p.target == Target::Selection ? QStringLiteral("square.and.arrow.down") : QStringLiteral("arrow.down.to.line.compact"));
  primary_->setEnabled(p.enabled);
}

QString ApplePhotoImportFooter::statusLine() const { return status_->text(); }

void ApplePhotoImportFooter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), DS::Color::barSurface.current());
  p.fillRect(QRectF(0, 0, width(), 1), DS::Color::hairline.current());
}
