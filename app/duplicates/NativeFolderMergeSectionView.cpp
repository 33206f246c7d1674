/*
 * Shows the folder pairs held by NativeFolderMergeStore as cards under a banner, and opens the
 * plan sheet while the store holds a plan. Clicks become calls on the store, and the store answers
 * with its changed signal, which scheduleSync folds into one sync per turn of the event loop. sync
 * then updates the banner, rebuilds the cards if their key differs, sets the state of buttons and
 * spinners, and last brings the sheet in line with the active plan. The free functions build those
 * parts of a card that need none of the view's members.
 */
#include "NativeFolderMergeSectionView.h"

#include "DistinctFolderLabel.h"

#include "DuplicatesSpinner.h"
#include "FolderMergeBox.h"
#include "FolderMergePlanSheet.h"
#include "NativeAsyncThumb.h"
#include "NativeDuplicatesStore.h"
#include "NativeFolderMergeStore.h"
#include "SymbolGlyph.h"
#include "DuplicateTextLabel.h"
#include "FolderMergeLabel.h"
#include "CenteredPillBadge.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSPillButton.h"
#include "design/DSSymbolView.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>


namespace {


const QString kSubtitle = QStringLiteral(
    "基于文件内容哈希比对：只安全复制目标文件夹缺少的独有照片，重复文件自动跳过；核验无误后可选将多余源文件夹整夹移入回收站。");

// One folder of a pair; the recommended one is tinted and badged "建议保留".
QWidget* folderSideBox(const BackupFolderInfo& folder, bool recommended, NativeFolderMergeStore& store) {
  auto* box = recommended ? new FolderMergeBox(DS::Color::accentAmbient.withOpacity(0.65), DS::Color::accentBorder, 11)
                          : new FolderMergeBox(DS::Color::subtleFill, DS::Color::hairline, 11);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(11, 11, 11, 11);
  layout->setSpacing(5);
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  top->addWidget(new DSSymbolView(QStringLiteral("folder.fill"), 12, recommended ? DS::Color::accent : DS::System::secondaryLabel));
  // One line, cut short rather than widening the card.
  auto* name = new DuplicateTextLabel(DS::Font::system(12.5, QFont::DemiBold), DS::System::label, Qt::ElideRight);
  name->setObjectName(QStringLiteral("folderMerge.name"));
  name->setText(folder.name);
  // The visible name may be cut short, so the accessible name carries the whole of it.
  name->setAccessibleName(folder.name);
  top->addWidget(name);
  if (recommended) {
    auto* badge = new CenteredPillBadge(DS::Font::system(9, QFont::Bold), DS::Color::success, 6, 16);
    badge->setText(QStringLiteral("建议保留"));
    badge->setFill(DS::Color::success.withOpacity(0.12));
    top->addWidget(badge);
  }
  top->addSpacing(4);
  top->addStretch(1);
  auto* reveal = new SymbolGlyph(QStringLiteral("arrow.up.right.square"), 11, DS::System::secondaryLabel);
  reveal->setToolTip(QStringLiteral("在文件管理器中显示：") + folder.path);
  reveal->setAccessibleName(QStringLiteral("在文件管理器中显示"));
  // The click handler keeps its own copy of the path, because folder refers into the store's pair
  // list, which a reload can replace while this card still exists.
  const QString path = folder.path;
  // With the store as context object, the connection ends when the store is destroyed, so the
  // captured reference is not used after that.
  QObject::connect(reveal, &QAbstractButton::clicked, &store, [&store, path] { store.revealInFileManager(path); });
  top->addWidget(reveal);
  layout->addLayout(top);
  // Cut in the middle at the box's own width.
  auto* where = new DuplicateTextLabel(DS::Font::system(10), DS::System::secondaryLabel, Qt::ElideMiddle);
  where->setObjectName(QStringLiteral("folderMerge.location"));
  const QString line = folder.locationLabel() + QStringLiteral(" · ") + folder.displayLabel();
  where->setText(line);
  where->setAccessibleName(line);
  layout->addWidget(where);
  layout->addWidget(new FolderMergeLabel(QLocale().toString(folder.countValue()) + QStringLiteral(" 张照片 · ") + folder.sizeText(),
                                  DS::Font::system(10, QFont::Normal, DS::Font::Design::Monospaced), DS::System::tertiaryLabel));
  return box;
}

// The loading, error or empty card.
QWidget* stateCard(const QString& kind, const QString& error, QObject* context, const std::function<void()>& retry) {
  auto* card = new FolderMergeBox(DSSurface::scrollCard(16));
  auto* layout = new QVBoxLayout(card);
  layout->setAlignment(Qt::AlignCenter);
  layout->setSpacing(10);
  // Whatever is neither loading nor error gets the empty card, so callers have to handle "list"
  // themselves before coming here.
  if (kind == QLatin1String("loading")) {
    layout->setContentsMargins(16, 52, 16, 52);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    row->addWidget(new DuplicatesSpinner(DS::Color::accent, 14));
    row->addWidget(new FolderMergeLabel(QStringLiteral("正在按字节哈希分析跨文件夹的相似备份关系…"), DS::Font::system(12.5), DS::System::secondaryLabel));
    row->addStretch(1);
    layout->addLayout(row);
  } else if (kind == QLatin1String("error")) {
    layout->setContentsMargins(16, 48, 16, 48);
    layout->addWidget(new DSSymbolView(QStringLiteral("exclamationmark.triangle"), 26, DS::Color::accent), 0, Qt::AlignHCenter);
    auto* text = new FolderMergeLabel(error, DS::Font::system(12), DS::System::secondaryLabel, true);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    auto* again = DSPillButton::scroll(QStringLiteral("重试"), nullptr, 30, true);
    // The retry callback captures the view, so the view is passed as context and Qt drops the
    // connection if it goes first.
    QObject::connect(again, &QAbstractButton::clicked, context, retry);
    layout->addWidget(again, 0, Qt::AlignHCenter);
  } else {
    layout->setContentsMargins(16, 58, 16, 58);
    layout->addWidget(new DSSymbolView(QStringLiteral("folder.badge.checkmark"), 32, DS::Color::success), 0, Qt::AlignHCenter);
    auto* title = new FolderMergeLabel(QStringLiteral("未发现高度重合的相似文件夹"), DS::Font::sectionTitle(), DS::System::label);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    // The 3 is fixed text, while the threshold sent to the service is
    // NativeFolderMergeStore::kMinShared; a change to one needs a change to the other.
    auto* caption = new FolderMergeLabel(QStringLiteral("当前已索引的各目录之间不存在 ≥3 张完全相同的成批重复文件。"), DS::Font::caption(),
                                  DS::System::secondaryLabel);
    caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption);
  }
  return card;
}

}  // namespace

// Builds the fixed frame once: a page with a column of limited width, holding the banner at index
// 0 and a stretch at the end. The cards are not made here but by rebuildContent, which relies on
// that order when it inserts them.
NativeFolderMergeSectionView::NativeFolderMergeSectionView(NativeFolderMergeStore& store, QUrl baseUrl,
                                                           std::function<void()> onMergeCompleted, QWidget* parent)
    : QScrollArea(parent), store_(store), baseUrl_(std::move(baseUrl)), onMergeCompleted_(std::move(onMergeCompleted)) {
  setObjectName(QStringLiteral("duplicates.folderMerge"));
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  viewport()->setAutoFillBackground(false);

  auto* page = new QWidget;
  page->setAutoFillBackground(false);
  auto* pageLayout = new QHBoxLayout(page);
  pageLayout->setContentsMargins(int(DS::Layout::pageH), 16, int(DS::Layout::pageH), 16);
  column_ = new QWidget;
  column_->setMaximumWidth(int(DS::Layout::maxContentWidth));
  columnLayout_ = new QVBoxLayout(column_);
  columnLayout_->setContentsMargins(0, 0, 0, 0);
  columnLayout_->setSpacing(16);
  pageLayout->addWidget(column_);
  // The scroll area takes ownership of the page, and with it of the column and everything laid out
  // inside.
  setWidget(page);

  banner_ = new FolderMergeBox(DSSurface::scrollHeroCard(16));
  auto* bannerLayout = new QHBoxLayout(banner_);
  bannerLayout->setContentsMargins(18, 14, 18, 14);
  bannerLayout->setSpacing(18);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  titleRow->addWidget(new DSSymbolView(QStringLiteral("folder.fill.badge.plus"), 14, DS::Color::accent));
  bannerTitle_ = new FolderMergeLabel({}, DS::Font::system(14, QFont::DemiBold), DS::System::label);
  titleRow->addWidget(bannerTitle_);
  titleRow->addStretch(1);
  texts->addLayout(titleRow);
  texts->addWidget(new FolderMergeLabel(kSubtitle, DS::Font::system(11), DS::System::secondaryLabel, true));
  bannerLayout->addLayout(texts, 1);
  refresh_ = DSPillButton::scroll(QStringLiteral("重新检测"), nullptr, 28);
  refresh_->setSymbol(QStringLiteral("arrow.clockwise"));
  bannerLayout->addWidget(refresh_);
  columnLayout_->addWidget(banner_);
  // The stretch takes up spare height, so a short list stays at the top under the banner.
  columnLayout_->addStretch(1);

  connect(refresh_, &QAbstractButton::clicked, this, [this] { store_.load(true); });
  connect(&store_, &NativeFolderMergeStore::changed, this, &NativeFolderMergeSectionView::scheduleSync);
  // The cards are built with concrete colours and fonts, so a change of appearance has to rebuild
  // them even when the pairs are the same. An empty key forces that, since a built key holds at
  // least the kind and a line break.
  connect(&Appearance::shared(), &Appearance::changed, this, [this] {
    contentKey_.clear();
    scheduleSync();
  });
  // Called directly rather than scheduled, so the view already matches the store when the
  // constructor returns.
  sync();
}

// The searching text appears only when there is nothing to show yet; a reload over existing pairs
// keeps the count. That count is the store's total, which can exceed the number of cards because
// the request asks for a limited number of pairs.
QString NativeFolderMergeSectionView::bannerTitle() const {
  if (store_.isLoading() && store_.pairs().empty()) return QStringLiteral("正在检测高度相似的文件夹…");
  return QStringLiteral("自动发现 %1 对高度相似文件夹").arg(store_.totalPairs());
}

void NativeFolderMergeSectionView::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored, and must not start a load. For the others the store decides, and it asks again on
  // the next show if no load has succeeded.
  if (!event->spontaneous()) store_.loadIfNeeded();
}

// Several changed signals in a row lead to one sync. The delay also protects the widget that was
// clicked: the retry button calls load, which emits changed at once, and a direct sync would
// delete the error card while the button's clicked signal is still being delivered.
void NativeFolderMergeSectionView::scheduleSync() {
  if (syncPending_) return;
  syncPending_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before sync runs, so a change reported during sync schedules another pass instead of
    // being lost.
    syncPending_ = false;
    sync();
  });
}

void NativeFolderMergeSectionView::sync() {
  bannerTitle_->setText(bannerTitle());
  refresh_->setEnabled(!store_.isLoading());
  // Has to come before the two loops below, because it may replace the buttons and spinners they
  // walk over. When it keeps the old cards, those loops are what still updates their busy state,
  // which is not part of the key.
  rebuildContent();
  // The same three conditions make buildPlan return without doing anything, so the buttons are
  // disabled exactly while a click would have no effect.
  const bool busy = store_.isPlanning() || store_.isLoading() || store_.isExecuting();
  for (DSPillButton* button : mergeButtons_) button->setEnabled(!busy);
  // The store does not say which pair is being planned, so the spinners of all cards turn
  // together.
  for (QWidget* spinner : spinners_) spinner->setVisible(store_.isPlanning());
  syncSheet();
}

void NativeFolderMergeSectionView::rebuildContent() {
  // Existing pairs win over loading and error: with cards on screen a reload leaves them in place,
  // and the full loading or error card is used only while the list is empty.
  QString kind = QStringLiteral("empty");
  if (store_.isLoading() && store_.pairs().empty()) {
    kind = QStringLiteral("loading");
  } else if (store_.errorMessage() && store_.pairs().empty()) {
    kind = QStringLiteral("error");
  } else if (!store_.pairs().empty()) {
    kind = QStringLiteral("list");
  }
  // The key starts with the kind and the error text, and every pair adds a line. An error "E"
  // without pairs gives "error", a line break and "E"; pressing retry resets the message and gives
  // "loading" with an empty second line, so the card is replaced.
  QString key = kind + QLatin1Char('\n') + store_.errorMessage().value_or(QString());
  for (const auto& pair : store_.pairs()) {
    key += QLatin1Char('\n') + pair.id + QString::number(pair.sharedGroups) + QString::number(pair.reclaimableBytes);
  }
  // Keeping the old widgets also avoids making the thumbnails anew on each busy or progress
  // change.
  if (content_ && key == contentKey_) return;
  contentKey_ = key;
  contentKind_ = kind;
  // Deleting the widget takes it out of the column layout and destroys its children, including the
  // buttons and spinners. The two lists hold plain pointers to those, so they must be emptied
  // before anyone reads them.
  delete content_;
  mergeButtons_.clear();
  spinners_.clear();
  content_ = new QWidget;
  auto* layout = new QVBoxLayout(content_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  if (kind == QLatin1String("list")) {
    for (const auto& pair : store_.pairs()) layout->addWidget(pairCard(pair));
  } else {
    layout->addWidget(stateCard(kind, store_.errorMessage().value_or(QString()), this, [this] { store_.load(true); }));
  }
  // Index 1 lies between the banner at 0 and the closing stretch. Inserting also gives the new
  // widget its parent.
  columnLayout_->insertWidget(1, content_);
}

// Builds the card for one pair and adds its spinner and two merge buttons to the view's lists, so
// that sync can reach them. The pair is read only while building; what a click needs later is
// copied.
QWidget* NativeFolderMergeSectionView::pairCard(const FolderBackupPair& pair) {
  const bool targetIsB = pair.suggestsB();
  auto* card = new FolderMergeBox(DSSurface::scrollCard(16));
  card->setAccessibleName(QStringLiteral("内容重合度 %1%").arg(pair.overlapPercent()));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(14);

  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  auto* dot = new FolderMergeBox(DS::Color::accent, std::nullopt, 3);
  dot->setFixedSize(6, 6);
  header->addWidget(dot);
  header->addWidget(new FolderMergeLabel(QStringLiteral("内容重合度 %1% · %2 张完全相同").arg(pair.overlapPercent()).arg(pair.sharedGroups),
                                  DS::Font::system(12.5, QFont::DemiBold), DS::System::label));
  auto* reclaim = new CenteredPillBadge(DS::Font::system(10.5, QFont::DemiBold, DS::Font::Design::Monospaced), DS::Color::success, 9, 20);
  reclaim->setText(QStringLiteral("可释放 ") + pair.reclaimableText());
  reclaim->setFill(DS::Color::success.withOpacity(0.12));
  header->addWidget(reclaim);
  header->addStretch(1);
  auto* spinner = new DuplicatesSpinner(DS::Color::accent, 12);
  spinners_ << spinner;
  header->addWidget(spinner);
  layout->addLayout(header);

  auto* folders = new QHBoxLayout;
  folders->setSpacing(12);
  folders->addWidget(folderSideBox(pair.folderA, !targetIsB, store_), 1);
  folders->addWidget(new DSSymbolView(QStringLiteral("arrow.left.arrow.right"), 11, DS::System::tertiaryLabel));
  folders->addWidget(folderSideBox(pair.folderB, targetIsB, store_), 1);
  layout->addLayout(folders);

  // At most four samples are shown: six paths give the first four, two give both. A missing or
  // empty list leaves out the whole row, label included.
  const QStringList samples = pair.previewPaths.value_or(QStringList()).mid(0, 4);
  if (!samples.isEmpty()) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new FolderMergeLabel(QStringLiteral("相同样本"), DS::Font::system(10, QFont::Medium), DS::System::tertiaryLabel));
    for (const QString& path : samples) {
      auto* thumb = new NativeAsyncThumb(NativeDuplicatesStore::makeThumbnailURL(baseUrl_, path, NativeFolderMergeStore::kSampleSize));
      thumb->setFixedSize(58, 42);
      thumb->setCornerRadius(6);
      row->addWidget(thumb);
    }
    row->addStretch(1);
    layout->addLayout(row);
  }

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  // Copied for the click handlers, which can run after the store has replaced the pair that this
  // reference points to.
  const QString a = pair.folderA.path;
  const QString b = pair.folderB.path;
  // The direction towards A comes first, so in mergeButtons_ the card at index i owns entries 2*i
  // for A and 2*i+1 for B.
  for (const bool toB : {false, true}) {
    const BackupFolderInfo& target = toB ? pair.folderB : pair.folderA;
    const BackupFolderInfo& source = toB ? pair.folderA : pair.folderB;
    // Exactly one of the two buttons is recommended. If B is suggested, toB false gives false and
    // toB true gives true.
    const bool recommended = toB == targetIsB;
    // Folders of one name ("2024-10-02 外滩" in the camera's folder and in a backup) are
    // named by as much of their paths as tells the two directions apart.
    const QString name = target.name != source.name ? target.name : distinctFolderLabel(target.path, {source.path});
    auto* button = DSPillButton::scroll(QStringLiteral("智能合并到「") + name + QStringLiteral("」") +
                                            (recommended ? QStringLiteral("（推荐）") : QString()),
                                        nullptr, 29, recommended);
    button->setSymbol(QStringLiteral("arrow.triangle.merge"));
    // buildPlan takes the target first and the source second, so merging to B passes b, then a.
    // The result comes back through the store's changed signal.
    connect(button, &QAbstractButton::clicked, this, [this, a, b, toB] {
      toB ? store_.buildPlan(b, a) : store_.buildPlan(a, b);
    });
    mergeButtons_ << button;
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  layout->addLayout(buttons);
  return card;
}

// Closes a sheet whose plan is gone or has another id, then opens one if a plan is left without a
// sheet. When one plan replaces another, both steps happen in the same pass.
void NativeFolderMergeSectionView::syncSheet() {
  const auto& plan = store_.activePlan();
  if (sheet_ && (!plan || plan->id() != sheet_->plan().id())) {
    FolderMergePlanSheet* old = sheet_;
    // Reset before done, which emits finished while it runs. The handler below then sees that this
    // is no longer the current sheet and leaves its deletion to this branch.
    sheet_ = nullptr;
    old->done(QDialog::Accepted);
    old->deleteLater();
  }
  if (plan && !sheet_) {
    auto* sheet = new FolderMergePlanSheet(*plan, store_, onMergeCompleted_, window());
    sheet->setWindowModality(Qt::WindowModal);
    sheet_ = sheet;
    // Covers a sheet that closes by itself. deleteLater is needed because the sheet is still
    // emitting its signal. The plan stays in the store here, so unless it is dropped there too,
    // the next sync opens a sheet again.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
      if (sheet_ == sheet) {
        sheet_ = nullptr;
        sheet->deleteLater();
      }
    });
    // open returns at once, so sync is not held up while the sheet is showing.
    sheet->open();
  }
}
