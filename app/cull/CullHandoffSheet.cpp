/*
 * Builds the dialog that hands a cull session off and then shows the outcome. A lasting header
 * sits over a stack holding one body page: a form while a session is open, the report once the
 * store has one, or a plain notice. The start button calls the store's handoff(); the store's
 * signals lead back to rebuild(), which replaces the page, or to updateStart(), which adjusts the
 * form in place. Colours are fixed into pixmaps and style sheets when a page is built, so a change
 * of appearance rebuilds it too. The XMP choice lives in the sheet and outlasts its pages.
 */
#include "CullHandoffSheet.h"

#include "CullSignalDisplays.h"
#include "NativeCullStore.h"
#include "CullViewSlots.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSHairline.h"
#include "design/DSPillButton.h"
#include "design/DSSwitch.h"
#include "design/SymbolRegistry.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// An empty colour sets no style sheet, so the palette's ink stays. The label has no parent until a
// layout takes it in.
QLabel* label(const QString& text, qreal size, QFont::Weight weight = QFont::Normal, const QString& color = {},
              DS::Font::Design design = DS::Font::Design::Default) {
  auto* l = new QLabel(text);
  l->setFont(DS::Font::system(size, weight, design));
  if (!color.isEmpty()) l->setStyleSheet(QStringLiteral("color:%1;").arg(color));
  return l;
}

QLabel* icon(const QString& name, qreal side, const QColor& color) {
  auto* l = new QLabel;
  l->setPixmap(SymbolRegistry::pixmap(name, side, color, 2));
  l->setFixedSize(static_cast<int>(side) + 2, static_cast<int>(side) + 2);
  return l;
}

// The sheet's buttons: small bordered pills, or the orange prominent one.
DSPillButton* button(const QString& text, const QString& symbol = {}, bool prominent = false) {
  DSPillButton* b = prominent ? DSPillButton::primary(text, nullptr, 28) : DSPillButton::secondary(text, nullptr, 24);
  // In a QDialog push buttons are auto-default, so Enter could otherwise press one of them, the
  // close button included.
  b->setAutoDefault(false);
  if (!symbol.isEmpty()) b->setSymbol(symbol);
  return b;
}

QWidget* card(QLayout* content, qreal opacity = 0.5) {
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("card"));
  w->setAttribute(Qt::WA_StyledBackground);
  // The #card selector keeps the fill off the child widgets, which would otherwise take it over as
  // well. The alpha is a quarter of the opacity: 0.5 gives 0.125.
  w->setStyleSheet(QStringLiteral("#card{background:rgba(128,128,128,%1);border-radius:10px;}").arg(opacity * 0.25));
  w->setLayout(content);
  content->setContentsMargins(12, 12, 12, 12);
  return w;
}

// The secondary text colour of the appearance in effect, for style sheets.
QString secondaryInk() {
  // The ink is a plain string of the moment, with alpha from 0 to 255 like the colours; text
  // styled with it does not follow a later change of appearance until rebuilt.
  const QColor c = DS::System::secondaryLabel.current();
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// A body page: a scroll area of padded content over a bar the caller adds to `outer`.
struct ScrollPage {
  QWidget* page;
  QVBoxLayout* outer;
  QScrollArea* scroll;
  QWidget* content;
  QVBoxLayout* column;
};
// The caller fills the column, puts content into scroll with setWidget(), then adds scroll and the
// bar to outer. Until then scroll and content have no parent and nothing would delete them, so
// these steps must not be skipped.
ScrollPage scrollPage() {
  ScrollPage p;
  p.page = new QWidget;
  p.outer = new QVBoxLayout(p.page);
  p.outer->setContentsMargins(0, 0, 0, 0);
  p.outer->setSpacing(0);
  p.scroll = new QScrollArea;
  p.scroll->setWidgetResizable(true);
  p.scroll->setFrameShape(QFrame::NoFrame);
  p.scroll->setFocusPolicy(Qt::NoFocus);
  p.content = new QWidget;
  p.column = new QVBoxLayout(p.content);
  p.column->setContentsMargins(20, 20, 20, 20);
  p.column->setSpacing(18);
  return p;
}

}  // namespace

QString CullHandoffSheet::countsLine(qint64 selected, qint64 rejected, qint64 xmpFiles, qint64 backups) {
  // Each arg() fills the lowest marker left, so the order of the calls must follow the numbers:
  // 12, 30, 42, 0 reads "12 张保留 · 30 张淘汰 · 42 个 XMP · 0 个备份".
  return QStringLiteral("%1 张保留 · %2 张淘汰 · %3 个 XMP · %4 个备份").arg(selected).arg(rejected).arg(xmpFiles).arg(backups);
}

CullHandoffSheet::CullHandoffSheet(NativeCullStore& store, QWidget* parent) : QDialog(parent), store_(&store) {
  setWindowTitle(QStringLiteral("交接这次选片"));
  setWindowModality(Qt::WindowModal);
  setFixedSize(620, 520);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(18, 18, 18, 18);
  header->setSpacing(12);
  auto* tile = new QLabel;
  tile->setFixedSize(34, 34);
  tile->setAlignment(Qt::AlignCenter);
  tile->setStyleSheet(QStringLiteral("background:rgba(255,149,0,28);border-radius:9px;"));
  header->addWidget(tile);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(label(QStringLiteral("交接这次选片"), 16, QFont::DemiBold));
  auto* subtitle = label(QStringLiteral("仅写入 XMP，不改动原片"), 10.5);
  titles->addWidget(subtitle);
  // The header's inks, and the body's, are those of the appearance in force.
  const auto headerInks = [tile, subtitle] {
    tile->setPixmap(SymbolRegistry::pixmap(QStringLiteral("arrow.triangle.branch"), 18, cullcolor::orange().current(), 2));
    subtitle->setStyleSheet(QStringLiteral("color:%1;").arg(secondaryInk()));
  };
  headerInks();
  connect(&Appearance::shared(), &Appearance::changed, this, [this, headerInks] {
    headerInks();
    rebuild();
  });
  header->addLayout(titles);
  header->addStretch();
  auto* closeButton = button(QString(), QStringLiteral("xmark"));
  closeButton->setObjectName(QStringLiteral("close"));
  closeButton->setAccessibleName(QStringLiteral("关闭"));
  // closeSheet() and not reject(), which refuses while a hand-off runs.
  connect(closeButton, &QPushButton::clicked, this, [this] { closeSheet(QDialog::Rejected); });
  header->addWidget(closeButton);
  root->addLayout(header);
  root->addWidget(new DSHairline);
  stack_ = new QStackedWidget;
  root->addWidget(stack_, 1);

  // These three change what a page shows, so the page is built anew. The running state below goes
  // to updateStart() instead, which leaves the form and its scroll position in place.
  for (auto signal : {&NativeCullStore::handoffReportChanged, &NativeCullStore::currentChanged,
                      &NativeCullStore::appsChanged}) {
    connect(&store, signal, this, &CullHandoffSheet::rebuild);
  }
  connect(&store, &NativeCullStore::isHandingOffChanged, this, &CullHandoffSheet::updateStart);
  rebuild();
}

CullHandoffSheet* CullHandoffSheet::present(NativeCullStore& store, QWidget* parent) {
  auto* sheet = new CullHandoffSheet(store, parent);
  // The sheet deletes itself on closing, so callers must not use the returned pointer after that.
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->open();
  return sheet;
}

void CullHandoffSheet::setWriteXMP(bool on) {
  // The member is what counts, as the switch exists just while the form is up; a form built later
  // starts from it.
  writeXMP_ = on;
  if (auto* toggle = findChild<DSSwitch*>(QStringLiteral("xmpSwitch"))) toggle->setChecked(on);
}

// The result serves as both the choice of page and its object name. A report comes before an open
// session, since the session may still be open once the hand-off is done.
QString CullHandoffSheet::body() const {
  if (!store_) return QStringLiteral("empty");
  if (store_->handoffReport()) return QStringLiteral("report");
  return store_->current() ? QStringLiteral("form") : QStringLiteral("empty");
}

void CullHandoffSheet::showEvent(QShowEvent* event) {
  // Each showing starts at the form of the open session.
  if (store_ && store_->handoffReport()) store_->setHandoffReport(std::nullopt);
  QDialog::showEvent(event);
}

void CullHandoffSheet::rebuild() {
  // These point into the page about to go; updateStart() tests them for null, so they are cleared
  // before anything else.
  start_ = nullptr;
  progress_ = nullptr;
  reviewHint_ = nullptr;
  if (bodyWidget_) {
    // Out of the sheet at once; deleted later, as one of its buttons may be what called here.
    stack_->removeWidget(bodyWidget_);
    bodyWidget_->hide();
    // Also takes the old page out of reach of findChild(), so setWriteXMP() finds the new page's
    // switch and not one waiting for deletion.
    bodyWidget_->setParent(nullptr);
    bodyWidget_->deleteLater();
  }
  const QString which = body();
  if (which == QLatin1String("report")) {
    bodyWidget_ = buildReport();
  } else if (which == QLatin1String("form")) {
    bodyWidget_ = buildForm();
  } else {
    auto* empty = label(QStringLiteral("没有正在进行的会话"), 11, QFont::Normal, secondaryInk());
    empty->setAlignment(Qt::AlignCenter);
    bodyWidget_ = empty;
  }
  bodyWidget_->setObjectName(which);
  stack_->addWidget(bodyWidget_);
  stack_->setCurrentWidget(bodyWidget_);
  // A new form shows its progress row and its hint until this sets them; for the other pages it
  // returns at once.
  updateStart();
}

QWidget* CullHandoffSheet::buildForm() {
  // Needs a store with a session, which body() has checked. The reference is for building alone:
  // the handlers below capture the sheet, the guarded store pointer or copies, as the session may
  // be replaced while the page is up.
  const CullSession& session = *store_->current();
  ScrollPage built = scrollPage();
  QWidget* page = built.page;
  QVBoxLayout* outer = built.outer;
  QScrollArea* scroll = built.scroll;
  QWidget* content = built.content;
  QVBoxLayout* column = built.column;

  auto* tiles = new QHBoxLayout;
  tiles->setSpacing(10);
  const struct {
    qint64 value;
    QString title;
    QColor color;
  } summary[] = {{session.summary.picked, QStringLiteral("保留"), cullcolor::green().current()},
                 {session.summary.rejected, QStringLiteral("淘汰"), cullcolor::red().current()},
                 {session.summary.reviewed, QStringLiteral("已审"), cullcolor::orange().current()},
                 {session.summary.photoCount, QStringLiteral("总张数"), DS::System::secondaryLabel.current()}};
  for (const auto& s : summary) {
    auto* box = new QVBoxLayout;
    box->setSpacing(4);
    box->addWidget(label(QString::number(s.value), 18, QFont::DemiBold, s.color.name(QColor::HexArgb), DS::Font::Design::Monospaced));
    box->addWidget(label(s.title, 9.5, QFont::Normal, secondaryInk()));
    tiles->addWidget(card(box, 0.48), 1);
  }
  column->addLayout(tiles);

  auto* xmp = new QVBoxLayout;
  xmp->setSpacing(8);
  // The switch's label: its title over what it writes.
  auto* toggleRow = new QHBoxLayout;
  toggleRow->setSpacing(10);
  auto* toggleLabel = new QVBoxLayout;
  toggleLabel->setSpacing(2);
  toggleLabel->addWidget(label(QStringLiteral("写入 XMP 旁车文件"), 12, QFont::DemiBold));
  auto* detail = label(kXmpDetail, 9.5, QFont::Normal, secondaryInk());
  detail->setWordWrap(true);
  toggleLabel->addWidget(detail);
  toggleRow->addLayout(toggleLabel, 1);
  auto* toggle = new DSSwitch(QString());
  toggle->setObjectName(QStringLiteral("xmpSwitch"));
  toggle->setAccessibleName(QStringLiteral("写入 XMP 旁车文件"));
  // Set before the connection, so restoring the choice after a rebuild does not run the handler.
  toggle->setChecked(writeXMP_);
  connect(toggle, &DSSwitch::toggled, this, [this](bool on) { writeXMP_ = on; });
  toggleRow->addWidget(toggle, 0, Qt::AlignTop);
  xmp->addLayout(toggleRow);
  auto* note = label(QStringLiteral("同名 RAW 与 JPG 共用同一份 XMP，不移动或删除照片。"), 9.5, QFont::Normal, secondaryInk());
  note->setWordWrap(true);
  xmp->addWidget(note);
  column->addWidget(card(xmp));

  auto* folder = new QHBoxLayout;
  folder->setSpacing(8);
  folder->addWidget(icon(QStringLiteral("folder"), 12, cullcolor::orange().current()));
  auto* path = label(session.folderPath, 9.5, QFont::Normal, secondaryInk(), DS::Font::Design::Monospaced);
  path->setTextInteractionFlags(Qt::TextSelectableByMouse);
  path->setWordWrap(true);
  folder->addWidget(path, 1);
  auto* open = button(QStringLiteral("打开文件夹"));
  // A guarded pointer turns null if the store is destroyed first, and the click then does nothing.
  QPointer<NativeCullStore> store = store_;
  connect(open, &QPushButton::clicked, this, [store] {
    if (store) store->openSessionFolder();
  });
  folder->addWidget(open);
  column->addLayout(folder);

  if (const std::optional<CullApp> app = store_->lightroomApp()) {
    auto* editor = new QHBoxLayout;
    editor->setSpacing(8);
    editor->addWidget(icon(QStringLiteral("camera.aperture"), 12, cullcolor::orange().current()));
    editor->addWidget(label(QStringLiteral("已检测到 ") + app->name + QStringLiteral("，写完后可直接打开文件夹。"), 10,
                            QFont::Normal, secondaryInk()),
                      1);
    auto* with = button(QStringLiteral("用 ") + app->name + QStringLiteral(" 打开"));
    with->setObjectName(QStringLiteral("editor"));
    // A copy, as app ends with this block while the button lives on.
    const CullApp chosen = *app;
    connect(with, &QPushButton::clicked, this, [store, chosen] {
      if (store) store->openSessionFolder(chosen);
    });
    editor->addWidget(with);
    column->addLayout(editor);
  }
  column->addStretch();
  scroll->setWidget(content);
  // The stretch gives the scroll area the spare height, so the bar below stays at the bottom and
  // does not scroll with the form.
  outer->addWidget(scroll, 1);

  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(18, 12, 18, 12);
  row->setSpacing(10);
  progress_ = new QWidget;
  auto* progressRow = new QHBoxLayout(progress_);
  progressRow->setContentsMargins(0, 0, 0, 0);
  progressRow->setSpacing(6);
  auto* spinner = new DSActivitySpinner(14, DS::System::secondaryLabel.current());
  spinner->setObjectName(QStringLiteral("progressSpinner"));
  progressRow->addWidget(spinner);
  progressRow->addWidget(label(QStringLiteral("正在写 sidecar 和清单…"), 10.5, QFont::Normal, secondaryInk()));
  progress_->setObjectName(QStringLiteral("progress"));
  row->addWidget(progress_);
  row->addStretch();
  reviewHint_ = label(QStringLiteral("先标记至少 1 张，再交接"), 9.5, QFont::Normal, cullcolor::orange().current().name());
  reviewHint_->setObjectName(QStringLiteral("reviewHint"));
  row->addWidget(reviewHint_);
  auto* cancel = button(QStringLiteral("取消"));
  cancel->setObjectName(QStringLiteral("cancel"));
  cancel->setPillHeight(28);  // beside the start button, at its size
  connect(cancel, &QPushButton::clicked, this, [this] { closeSheet(QDialog::Rejected); });
  row->addWidget(cancel);
  start_ = button(QStringLiteral("开始交接"), QStringLiteral("arrow.up.right"), true);
  start_->setObjectName(QStringLiteral("start"));
  // updateStart() casts the button's effect to this type unchecked, so no other kind of effect may
  // be set here. The button owns it.
  start_->setGraphicsEffect(new QGraphicsOpacityEffect(start_));
  connect(start_, &QPushButton::clicked, this, [this, store] {
    // Asks the store again at the click, so a second hand-off is not started while one runs;
    // writeXMP_ is read now and not when the form was built.
    if (store && !store->isHandingOff()) store->handoff(writeXMP_);
  });
  row->addWidget(start_);
  outer->addWidget(bar);
  return page;
}

QWidget* CullHandoffSheet::buildReport() {
  // Needs a report, which body() has checked. The page is a snapshot: a changed report comes in
  // through rebuild().
  const CullHandoffReport& report = *store_->handoffReport();
  ScrollPage built = scrollPage();
  QWidget* page = built.page;
  QVBoxLayout* outer = built.outer;
  QScrollArea* scroll = built.scroll;
  QWidget* content = built.content;
  QVBoxLayout* column = built.column;

  const bool clean = report.errors.empty();
  auto* status = new QHBoxLayout;
  status->setSpacing(10);
  status->addWidget(icon(clean ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("exclamationmark.triangle.fill"), 26,
                         (clean ? cullcolor::green() : cullcolor::orange()).current()));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  auto* title = label(clean ? QStringLiteral("交接完成") : QStringLiteral("交接完成，但有文件失败"), 15, QFont::DemiBold);
  title->setObjectName(QStringLiteral("reportTitle"));
  texts->addWidget(title);
  auto* counts = label(countsLine(report.selected, report.rejected, report.xmpFiles, report.backups), 10.5, QFont::Normal,
                       secondaryInk());
  counts->setObjectName(QStringLiteral("reportCounts"));
  texts->addWidget(counts);
  status->addLayout(texts, 1);
  column->addLayout(status);

  auto* manifest = new QVBoxLayout;
  manifest->setSpacing(8);
  manifest->addWidget(label(QStringLiteral("清单"), 10, QFont::DemiBold, secondaryInk()));
  for (const QString& path : {report.manifestPath, report.selectedTxt}) {
    auto* l = label(path, 9.5, QFont::Normal, secondaryInk(), DS::Font::Design::Monospaced);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setWordWrap(true);
    manifest->addWidget(l);
  }
  column->addWidget(card(manifest));

  if (!clean) {
    auto* failures = new QVBoxLayout;
    failures->setSpacing(6);
    failures->addWidget(label(QStringLiteral("失败文件"), 10, QFont::DemiBold, cullcolor::red().current().name()));
    // Rows follow the report's order and stop at kMaxFailures, which keeps the page short when
    // many files fail.
    for (size_t i = 0; i < report.errors.size() && i < kMaxFailures; ++i) {
      const CullHandoffError& error = report.errors[i];
      // Shows the file name without its folder: "/shoot/a/IMG_1.CR3" becomes "IMG_1.CR3".
      auto* l = label(QFileInfo(error.path).fileName() + QStringLiteral("：") + error.error, 9.5, QFont::Normal, secondaryInk());
      l->setObjectName(QStringLiteral("failure"));
      l->setWordWrap(true);
      failures->addWidget(l);
    }
    column->addLayout(failures);
  }

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  QPointer<NativeCullStore> store = store_;
  auto* folder = button(QStringLiteral("在文件管理器打开拍摄文件夹"), QStringLiteral("folder"));
  connect(folder, &QPushButton::clicked, this, [store] {
    if (store) store->openSessionFolder();
  });
  buttons->addWidget(folder);
  auto* list = button(QStringLiteral("查看交接清单"), QStringLiteral("doc.text"));
  connect(list, &QPushButton::clicked, this, [store] {
    if (store) store->openManifest();
  });
  buttons->addWidget(list);
  if (const std::optional<CullApp> app = store_->lightroomApp()) {
    auto* with = button(QStringLiteral("用 ") + app->name + QStringLiteral(" 打开"), QStringLiteral("camera.aperture"), true);
    with->setObjectName(QStringLiteral("editor"));
    const CullApp chosen = *app;
    connect(with, &QPushButton::clicked, this, [store, chosen] {
      if (store) store->openSessionFolder(chosen);
    });
    buttons->addWidget(with);
  }
  buttons->addStretch();
  column->addLayout(buttons);
  column->addStretch();
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);

  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(18, 12, 18, 12);
  row->addStretch();
  auto* done = button(QStringLiteral("完成"), QString(), true);
  done->setObjectName(QStringLiteral("done"));
  connect(done, &QPushButton::clicked, this, [this] { closeSheet(QDialog::Accepted); });
  row->addWidget(done);
  outer->addWidget(bar);
  return page;
}

void CullHandoffSheet::updateStart() {
  // start_ is null unless the form is up, so a change of the running state does nothing on the
  // other pages.
  if (!start_ || !store_ || !store_->current()) return;
  const bool reviewed = store_->current()->summary.reviewed > 0;
  const bool running = store_->isHandingOff();
  // With 0 reviewed the button is disabled, faded to 0.55 and the hint shows. With 5 reviewed and
  // a hand-off running it is disabled at full opacity and the progress row shows; once idle it can
  // be pressed.
  start_->setEnabled(reviewed && !running);
  static_cast<QGraphicsOpacityEffect*>(start_->graphicsEffect())->setOpacity(reviewed ? 1.0 : 0.55);
  start_->setToolTip(reviewed ? QStringLiteral("写入 XMP 并生成选片清单") : QStringLiteral("先至少标记或评分一张照片"));
  if (progress_) progress_->setVisible(running);
  if (reviewHint_) reviewHint_->setVisible(!reviewed);
}

// Calls QDialog::done() directly and so goes past the check in reject(), which lets the buttons
// close the sheet during a hand-off. The hand-off itself is not stopped here.
void CullHandoffSheet::closeSheet(int result) { QDialog::done(result); }

void CullHandoffSheet::reject() {
  // Esc does not dismiss the sheet while the hand-off runs; the buttons still close it.
  if (store_ && store_->isHandingOff()) return;
  QDialog::reject();
}

// The window's own close request comes here first and not to reject(), so it needs the same check.
// Ignoring the event keeps the sheet open; otherwise the base class goes on to call reject().
void CullHandoffSheet::closeEvent(QCloseEvent* event) {
  if (store_ && store_->isHandingOff()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void CullHandoffSheet::registerSlot(CullViewSlots& registry) {
  registry.handoffSheet = [](NativeCullStore& store, QWidget* parent) -> QDialog* {
    // Unlike present(), this neither opens the sheet nor sets it to delete on close, so both are
    // up to the caller; a given parent still deletes it in the end.
    return new CullHandoffSheet(store, parent);
  };
}
