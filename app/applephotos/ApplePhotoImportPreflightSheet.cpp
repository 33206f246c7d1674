/*
 * Builds the confirmation dialog for an import and reports the user's answer by signal. The
 * constructor turns the preflight into tiles, advice and buttons once and keeps no reference to
 * it, so a changed preflight needs a new sheet. Starting emits confirmed() and then accepts; the
 * ways to cancel meet in reject(), which emits cancelled(). The sheet itself imports nothing: the
 * receiver of confirmed() has to do that.
 */
#include "ApplePhotoImportPreflightSheet.h"

#include "applephotos/ApplePhotoSheetParts.h"

#include "core/UiLocale.h"
#include "design/DS.h"
#include "design/DSPillButton.h"
#include "design/ToneLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

QString ApplePhotoImportPreflightSheet::eligibleTitle(bool skipsRAW) {
  return skipsRAW ? QStringLiteral("实际待导（已跳过 RAW）") : QStringLiteral("实际待导（含 RAW）");
}

QString ApplePhotoImportPreflightSheet::eligibleSubline(const ApplePhotoImportPreflight& p) {
  if (p.skippedRawCount >= 1) return QStringLiteral("已过滤 ") + UiLocale::locale().toString(p.skippedRawCount) + QStringLiteral(" 张 RAW");
  return QStringLiteral("符合当前开关设置");
}

// Files of unknown size are named here because the total beside this line may leave them out.
QString ApplePhotoImportPreflightSheet::sizeSubline(const ApplePhotoImportPreflight& p) {
  if (p.unknownSizeCount >= 1) return QStringLiteral("另有 ") + QString::number(p.unknownSizeCount) + QStringLiteral(" 张大小未知");
  return QStringLiteral("按索引文件体积汇总");
}

QString ApplePhotoImportPreflightSheet::startTitle(const ApplePhotoImportPreflight& p) {
  return QStringLiteral("开始导入 ") + UiLocale::locale().toString(p.eligibleCount) + QStringLiteral(" 张");
}

ApplePhotoImportPreflightSheet::ApplePhotoImportPreflightSheet(const ApplePhotoImportPreflight& preflight, bool skipsRAW,
                                                               QWidget* parent)
    : QDialog(parent) {
  using namespace ApplePhotoSheetParts;
  setObjectName(QStringLiteral("applePhotos.preflightSheet"));
  setWindowTitle(QStringLiteral("确认批量导入到系统相册"));
  // Blocks the parent window while open, not the whole application.
  setWindowModality(Qt::WindowModal);
  setFixedWidth(560);
  const QLocale l = UiLocale::locale();

  auto* title = new ToneLabel(QStringLiteral("确认批量导入到系统相册"), DS::Font::system(15.5, QFont::DemiBold), DS::System::label, this);
  auto* scope = new ToneLabel(QStringLiteral("范围：") + preflight.label + QStringLiteral(" · 仅复制写入系统相册，不移动或删除原文件"),
                              DS::Font::caption(), DS::System::secondaryLabel, this);
  scope->setWordWrap(true);
  // The cast gives null for another widget type, so closeCircle() has to go on returning a
  // QPushButton: the header layout and the connection below use the result.
  auto* close = qobject_cast<QPushButton*>(closeCircle(this));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(3);
  titles->addWidget(title);
  titles->addWidget(scope);
  auto* header = new QHBoxLayout;
  header->addLayout(titles, 1);
  header->addWidget(close, 0, Qt::AlignTop);

  // One test drives the tile colours and the advisory's symbol and colour, so they cannot disagree
  // with the message, which asks the same function.
  const bool exceeds = preflight.mayExceedRootVolume();
  auto* figures = new QHBoxLayout;
  figures->setSpacing(10);
  figures->addWidget(figureTile(eligibleTitle(skipsRAW), l.toString(preflight.eligibleCount) + QStringLiteral(" 张"), DS::Color::accent,
                                eligibleSubline(preflight), 16, this), 1);
  figures->addWidget(figureTile(QStringLiteral("预计源文件总量"), preflight.estimatedSizeText(), exceeds ? DS::Color::danger : DS::System::label,
                                sizeSubline(preflight), 16, this), 1);
  figures->addWidget(figureTile(QStringLiteral("本机系统盘剩余"), preflight.rootVolumeAvailableText().value_or(QStringLiteral("未知")),
                                exceeds ? DS::Color::accent : DS::System::secondaryLabel, QStringLiteral("若图库在外置盘以该盘为准"), 16, this),
                     1);

  // The batch size of 40 is fixed text here, not read from the preflight, so it has to be kept in
  // step by hand with the size the import uses.
  auto* hint = new ToneLabel(QStringLiteral("提示：每 40 张完成写入后即实时保存进度与本地索引；如中途停止或重启，已写入照片不会丢失进度，"
                                            "失败项会保留明细并支持仅重试失败项。"),
                             DS::Font::system(10.5), DS::System::secondaryLabel, this);
  hint->setWordWrap(true);
  cancel_ = DSPillButton::scroll(QStringLiteral("取消"), this, 30);
  start_ = DSPillButton::primary(startTitle(preflight), this, 30);
  start_->setObjectName(QStringLiteral("applePhotos.preflight.start"));
  // With nothing left after filtering, only the ways to cancel remain.
  start_->setEnabled(preflight.eligibleCount > 0);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->setSpacing(10);
  buttons->addWidget(cancel_);
  buttons->addWidget(start_);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(15);
  column->addLayout(header);
  column->addLayout(figures);
  column->addWidget(advisoryBox(exceeds ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("internaldrive"),
                                exceeds ? DS::Color::accent : DS::Color::info, preflight.spaceAdvisoryMessage(), this));
  // Added only when files are missing or unreadable. It warns but does not disable the start
  // button.
  if (const auto unreadable = preflight.unreadableAdvisoryMessage()) {
    column->addWidget(advisoryBox(QStringLiteral("externaldrive.badge.exclamationmark"), DS::Color::danger, *unreadable, this));
  }
  column->addWidget(hint);
  column->addLayout(buttons);

  connect(close, &QPushButton::clicked, this, &ApplePhotoImportPreflightSheet::reject);
  connect(cancel_, &DSPillButton::clicked, this, &ApplePhotoImportPreflightSheet::reject);
  // Directly connected receivers run while the sheet is still open. accept() does not pass through
  // reject(), so a confirmed sheet does not also emit cancelled().
  connect(start_, &DSPillButton::clicked, this, [this] {
    emit confirmed();
    accept();
  });
}

// QDialog calls this for Escape too, which is why the signal is sent here and not from the
// buttons. Receivers hear of the cancellation before the dialog closes.
void ApplePhotoImportPreflightSheet::reject() {
  emit cancelled();
  QDialog::reject();
}

void ApplePhotoImportPreflightSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), DS::Color::canvas.current());
}
