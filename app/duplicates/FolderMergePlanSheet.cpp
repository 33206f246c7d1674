#include "FolderMergePlanSheet.h"

#include "DuplicatesSpinner.h"
#include "FolderMergeBox.h"
#include "NativeFolderMergeStore.h"
#include "SymbolGlyph.h"
#include "FolderMergeLabel.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSPillButton.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString kToggleTitle = QStringLiteral("合并核验完成后，将源文件夹整夹移入系统回收站");
const QString kToggleHint =
    QStringLiteral("仅在全部独有照片完成字节哈希核验后才会移入回收站，随时可恢复（会自动记住你的勾选习惯）。");

// A 6 pt dot, the title in an 88 pt column, and the folder.
QWidget* planRow(const QString& title, const QString& value, DynamicColor accent) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* dot = new FolderMergeBox(accent, std::nullopt, 3);
  dot->setFixedSize(6, 6);
  auto* name = new FolderMergeLabel(title, DS::Font::system(11, QFont::DemiBold), DS::System::secondaryLabel);
  name->setFixedWidth(88);
  auto* text = new FolderMergeLabel(value, DS::Font::system(11.5, QFont::Medium), DS::System::label);
  text->setText(text->fontMetrics().elidedText(value, Qt::ElideMiddle, 380));
  text->setToolTip(value);
  layout->addWidget(dot);
  layout->addWidget(name);
  layout->addWidget(text, 1);
  return row;
}

QWidget* statBox(const QString& title, const QString& value, const QString& sub, DynamicColor tint) {
  auto* box = new FolderMergeBox(DS::Color::cardFill, DS::Color::hairline, 10);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(11, 11, 11, 11);
  layout->setSpacing(3);
  layout->addWidget(new FolderMergeLabel(title, DS::Font::system(10), DS::System::secondaryLabel));
  layout->addWidget(new FolderMergeLabel(value, DS::Font::system(16, QFont::DemiBold, DS::Font::Design::Rounded), tint));
  layout->addWidget(new FolderMergeLabel(sub, DS::Font::system(9.5, QFont::Normal, DS::Font::Design::Monospaced), DS::System::tertiaryLabel));
  return box;
}

QString folderLine(const BackupFolderInfo& folder) { return folder.locationLabel() + QStringLiteral(" · ") + folder.displayLabel(); }

}  // namespace

FolderMergePlanSheet::FolderMergePlanSheet(FolderMergePlan plan, NativeFolderMergeStore& store,
                                           std::function<void()> onComplete, QWidget* parent)
    : QDialog(parent), plan_(std::move(plan)), store_(store), onComplete_(std::move(onComplete)) {
  setObjectName(QStringLiteral("duplicates.mergeSheet"));
  setWindowTitle(QStringLiteral("确认智能合并文件夹"));
  setFixedWidth(560);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(22, 22, 22, 22);
  column->setSpacing(16);

  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(3);
  titles->addWidget(new FolderMergeLabel(QStringLiteral("确认智能合并文件夹"), DS::Font::system(16, QFont::DemiBold), DS::System::label));
  titles->addWidget(new FolderMergeLabel(QStringLiteral("先核验复制，再按需清理，绝不覆盖目标内不同内容的文件"), DS::Font::system(11),
                                  DS::System::secondaryLabel));
  header->addLayout(titles);
  header->addStretch(1);
  close_ = new SymbolGlyph(QStringLiteral("xmark"), 11, DS::System::label);
  close_->setCircle(DS::Color::subtleFill, 26);
  close_->setAccessibleName(QStringLiteral("关闭"));
  header->addWidget(close_, 0, Qt::AlignTop);
  column->addLayout(header);

  auto* folders = new FolderMergeBox(DS::Color::subtleFill, std::nullopt, 12);
  auto* foldersLayout = new QVBoxLayout(folders);
  foldersLayout->setContentsMargins(12, 12, 12, 12);
  foldersLayout->setSpacing(8);
  foldersLayout->addWidget(planRow(QStringLiteral("保留目标文件夹"), folderLine(plan_.target), DS::Color::success));
  foldersLayout->addWidget(planRow(QStringLiteral("并入源文件夹"), folderLine(plan_.source), DS::Color::accent));
  column->addWidget(folders);

  const bool merged = plan_.alreadyMerged.value_or(false);
  auto* stats = new QHBoxLayout;
  stats->setSpacing(12);
  stats->addWidget(statBox(QStringLiteral("需补齐复制"), QStringLiteral("%1 张").arg(plan_.copyCount), plan_.copySizeText(),
                           DS::Color::accent), 1);
  stats->addWidget(statBox(QStringLiteral("跳过重复"), QStringLiteral("%1 张").arg(plan_.skippedDuplicateFiles),
                           plan_.skippedSizeText(), DS::Color::success), 1);
  stats->addWidget(statBox(QStringLiteral("状态评估"), merged ? QStringLiteral("已完全包含") : QStringLiteral("增量补齐"),
                           merged ? QStringLiteral("无需复制新图") : QStringLiteral("同名不同图自动改名"), DS::System::label), 1);
  column->addLayout(stats);

  auto* toggleRow = new QHBoxLayout;
  toggleRow->setSpacing(8);
  toggle_ = new QCheckBox;
  toggle_->setFocusPolicy(Qt::NoFocus);
  toggle_->setAccessibleName(kToggleTitle);
  auto* toggleLabels = new QVBoxLayout;
  toggleLabels->setSpacing(2);
  toggleLabels->addWidget(new FolderMergeLabel(kToggleTitle, DS::Font::system(12, QFont::Medium), DS::System::label));
  const bool blocked = !plan_.sourceCanTrash && plan_.sourceTrashBlockReason && !plan_.sourceTrashBlockReason->isEmpty();
  toggleHint_ = new FolderMergeLabel(blocked ? QStringLiteral("已自动保护禁止整夹清理：") + *plan_.sourceTrashBlockReason : kToggleHint,
                              DS::Font::system(10.5), blocked ? DS::Color::accent : DS::System::secondaryLabel, true);
  toggleLabels->addWidget(toggleHint_);
  toggleRow->addWidget(toggle_, 0, Qt::AlignTop);
  toggleRow->addLayout(toggleLabels, 1);
  column->addLayout(toggleRow);

  jobBlock_ = new FolderMergeBox(DS::Color::accentAmbient, std::nullopt, 10);
  auto* jobLayout = new QVBoxLayout(jobBlock_);
  jobLayout->setContentsMargins(10, 10, 10, 10);
  jobLayout->setSpacing(6);
  auto* jobRow = new QHBoxLayout;
  jobSpinner_ = new DuplicatesSpinner(DS::Color::accent, 12);
  jobText_ = new FolderMergeLabel({}, DS::Font::system(11.5, QFont::Medium), DS::System::label, true);
  progress_ = new FolderMergeLabel({}, DS::Font::system(10.5, QFont::Normal, DS::Font::Design::Monospaced), DS::System::secondaryLabel);
  jobRow->addWidget(jobSpinner_);
  jobRow->addWidget(jobText_, 1);
  jobRow->addWidget(progress_);
  jobLayout->addLayout(jobRow);
  jobError_ = new FolderMergeLabel({}, DS::Font::system(11), DS::Color::danger, true);
  jobLayout->addWidget(jobError_);
  column->addWidget(jobBlock_);

  planError_ = new FolderMergeLabel({}, DS::Font::system(11.5), DS::Color::danger, true);
  column->addWidget(planError_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  secondary_ = DSPillButton::scroll(QStringLiteral("取消"), nullptr, 30);
  primary_ = DSPillButton::primary(QString(), nullptr, 30);
  buttons->addWidget(secondary_);
  buttons->addWidget(primary_);
  column->addLayout(buttons);

  connect(close_, &QAbstractButton::clicked, this, [this] { store_.dismissPlan(); });
  connect(secondary_, &QAbstractButton::clicked, this, [this] { store_.dismissPlan(); });
  connect(primary_, &QAbstractButton::clicked, this, [this] { store_.startMerge(onComplete_); });
  connect(toggle_, &QCheckBox::clicked, this, [this](bool on) {
    if (plan_.sourceCanTrash) store_.setTrashSourceAfter(on);
    sync();
  });
  connect(&store_, &NativeFolderMergeStore::changed, this, &FolderMergePlanSheet::sync);
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
  sync();
}

bool FolderMergePlanSheet::isDone() const {
  return store_.activeJob() && store_.activeJob()->state == QLatin1String("done");
}

QString FolderMergePlanSheet::primaryTitle(bool trashChosen, bool sourceCanTrash, qint64 copyCount) {
  if (trashChosen && sourceCanTrash) {
    return copyCount > 0 ? QStringLiteral("安全合并并清理源夹") : QStringLiteral("核验并移源夹入回收站");
  }
  return QStringLiteral("开始安全复制补齐");
}

void FolderMergePlanSheet::sync() {
  const bool executing = store_.isExecuting();
  const bool done = isDone();
  close_->setEnabled(!executing);
  toggle_->setChecked(plan_.sourceCanTrash && store_.trashSourceAfter());
  toggle_->setEnabled(plan_.sourceCanTrash && !executing && !done);

  const auto& job = store_.activeJob();
  jobBlock_->setVisible(job.has_value());
  if (job) {
    jobSpinner_->setVisible(executing);
    jobText_->setText(job->message ? *job->message : done ? QStringLiteral("合并完成") : QStringLiteral("正在执行安全合并…"));
    const bool counted = job->totalFiles && *job->totalFiles > 0;
    progress_->setVisible(counted);
    if (counted) progress_->setText(QStringLiteral("%1 / %2").arg(job->copiedFiles.value_or(0)).arg(*job->totalFiles));
    const bool failed = job->error && !job->error->isEmpty();
    jobError_->setVisible(failed);
    if (failed) jobError_->setText(*job->error);
  }
  planError_->setVisible(store_.planError().has_value());
  planError_->setText(store_.planError().value_or(QString()));

  secondary_->setText(done ? QStringLiteral("完成") : QStringLiteral("取消"));
  secondary_->setEnabled(!executing);
  primary_->setVisible(!done);
  primary_->setEnabled(!executing);
  primary_->setText(primaryTitle(store_.trashSourceAfter(), plan_.sourceCanTrash, plan_.copyCount));
  adjustSize();
}

void FolderMergePlanSheet::reject() {
  // Esc or the window's close: refused while a merge runs; otherwise the plan goes.
  if (store_.isExecuting()) return;
  store_.clearActivePlan();
  QDialog::reject();
}

void FolderMergePlanSheet::closeEvent(QCloseEvent* event) {
  if (store_.isExecuting()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void FolderMergePlanSheet::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), DS::Color::canvas.resolve(Appearance::shared().isDark()));
}
