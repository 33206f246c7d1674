/*
 * Turns the result of a content check into a card with one row per file, and opens a row's file or
 * folder on request. setFindings() merges two path lists into findings_, and buttons_ holds one
 * pill per entry at the same index, so placeButtons() and paintEvent() can each work out a row
 * from its index and kRowHeight. The pills are child widgets, while the rest of a row is painted.
 * A click goes through onReveal, by default to revealInFileManager(), which reports failure with
 * the revealFailed signal.
 */
#include "volumes/DriveFindingsList.h"

#include "design/DS.h"
#include "design/DSPillButton.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"
#include "platform/FileManager.h"
#include "volumes/DriveFormat.h"
#include "volumes/DrivePaint.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

namespace {

constexpr int kUnlistedHeight = 30;
constexpr qreal kInset = 16;

}  // namespace

DriveFindingsList::DriveFindingsList(QWidget* parent)
    : QWidget(parent), onReveal([this](const QString& path) { revealInFileManager(path); }) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Six pixels is the height with no rows: the 1 above and 5 below that paintEvent() leaves around
  // the card.
  setFixedHeight(6);
}

// The file itself when it is there; else its folder, so an unplugged or deleted file still
// leads somewhere when its folder is left.
void DriveFindingsList::revealInFileManager(const QString& path) {
  const QFileInfo file(path);
  const FileManager::Tell tell = [this](const QString& failure) { emit revealFailed(failure); };
  if (file.exists()) {
    FileManager::reveal({path}, this, tell);
  } else if (file.dir().exists()) {
    FileManager::openFolder(file.dir().path(), this, tell);
  } else {
    emit revealFailed(QStringLiteral("这个文件和它所在的文件夹都已不在原处（硬盘可能已拔出）。"));
  }
}

QString DriveFindingsList::findingText(const Finding& finding) {
  return finding.changed ? QStringLiteral("内容与记录不符：原文件可能已损坏或被改动")
                         : QStringLiteral("无法读取：文件不在原处，或读到一半中断");
}

void DriveFindingsList::setFindings(const DriveVerifyStatus& status) {
  std::vector<Finding> findings;
  // Changed files come before unreadable ones, each list in the order given; an absent list counts
  // as empty.
  for (const QString& path : status.mismatchPaths.value_or(QStringList())) findings.push_back({path, true});
  for (const QString& path : status.missingPaths.value_or(QStringList())) findings.push_back({path, false});
  const qint64 listed = static_cast<qint64>(findings.size());
  // With 120 mismatched and 3 missing counted but only 100 and 3 paths listed, 123 - 103 leaves 20
  // unlisted. An absent count is 0, and a total at or below the listed number gives no line.
  const qint64 found = status.mismatched.value_or(0) + status.missing.value_or(0);
  unlisted_ = found > listed ? QStringLiteral("另有 %1 个文件未列出。")
                                   .arg(DriveFormat::grouped(found - listed))
                             : QString();
  if (findings == findings_) {
    update();
    return;
  }
  findings_ = std::move(findings);
  for (DSPillButton* button : buttons_) delete button;
  buttons_.clear();
  for (const Finding& finding : findings_) {
    auto* button = DSPillButton::scroll(QStringLiteral("在文件管理器中显示"), this, 24);
    button->setSymbol(QStringLiteral("folder"));
    button->setToolTip(finding.path);
    // The handler needs its own copy of the path, since the entry it comes from goes away when
    // findings_ is next replaced.
    const QString path = finding.path;
    // onReveal is looked up at the click, so a handler set after the rows were built is used too.
    connect(button, &QPushButton::clicked, this, [this, path] {
      if (onReveal) onReveal(path);
    });
    // A child created after its parent is on screen stays hidden until it is shown.
    button->show();
    buttons_.push_back(button);
  }
  // Three findings and an unlisted line take 3 * 54 + 30 + 6 = 198 pixels.
  setFixedHeight(static_cast<int>(findings_.size()) * kRowHeight + (unlisted_.isEmpty() ? 0 : kUnlistedHeight) + 6);
  placeButtons();
  update();
}

void DriveFindingsList::resizeEvent(QResizeEvent*) { placeButtons(); }

void DriveFindingsList::placeButtons() {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const QSize size = buttons_[i]->sizeHint();
    // The 2 and 1 repeat the card's insets in paintEvent(), so each pill is centred in its painted
    // row and ends kInset from the card's right edge.
    buttons_[i]->setGeometry(width() - 2 - int(kInset) - size.width(),
                             1 + int(i) * kRowHeight + (kRowHeight - size.height()) / 2, size.width(), size.height());
  }
}

void DriveFindingsList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(2, 1, -2, -5);
  const DSSurface surface = DSSurface::card(DS::Radius::card, false);
  surface.paintBackground(p, card);
  const auto [primary, secondary, tertiary, orange] = DrivePaint::ink();
  const QColor divider = DrivePaint::color(DS::Color::hairline);
  // The pills share one label, so the first one's left edge bounds the text of each row.
  const qreal buttonLeft = buttons_.empty() ? card.right() : buttons_.front()->geometry().left();
  for (size_t i = 0; i < findings_.size(); ++i) {
    const Finding& f = findings_[i];
    const qreal top = card.top() + qreal(i) * kRowHeight;
    if (i > 0) p.fillRect(QRectF(card.left() + 44, top - 0.5, card.width() - 44, 1), divider);
    const QColor tint = f.changed ? orange : secondary;
    const QString symbol = f.changed ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("questionmark.circle.fill");
    p.drawPixmap(QPointF(card.left() + kInset, top + (kRowHeight - 16) / 2.0),
                 SymbolRegistry::pixmap(symbol, 16, tint, devicePixelRatioF()));
    const qreal left = card.left() + 44;
    const qreal textWidth = std::max<qreal>(40, buttonLeft - 12 - left);
    const QFont nameFont = DS::Font::system(12.5, QFont::DemiBold);
    // The name may take up to 45% of the text width; the finding starts 8 pixels after the width
    // that line() returns, so a short name pulls it closer.
    const qreal nameWidth = DrivePaint::line(p, QRectF(left, top + 9, textWidth * 0.45, 18), nameFont, primary,
                                             QFileInfo(f.path).fileName(), Qt::ElideMiddle);
    DrivePaint::line(p, QRectF(left + nameWidth + 8, top + 9, std::max<qreal>(10, textWidth - nameWidth - 8), 18),
                     DS::Font::system(10.5, QFont::Medium), tint, findingText(f));
    DrivePaint::line(p, QRectF(left, top + 30, textWidth, 16), DS::Font::system(9.5), tertiary, f.path, Qt::ElideMiddle);
  }
  if (!unlisted_.isEmpty()) {
    const qreal top = card.top() + qreal(findings_.size()) * kRowHeight;
    if (!findings_.empty()) p.fillRect(QRectF(card.left() + 44, top - 0.5, card.width() - 44, 1), divider);
    DrivePaint::line(p, QRectF(card.left() + 44, top, card.width() - 44 - kInset, kUnlistedHeight),
                     DS::Font::system(10.5), secondary, unlisted_);
  }
  surface.paintOverlay(p, card);
}
