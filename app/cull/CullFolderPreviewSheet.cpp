/*
 * Shows a folder's photos split by shooting day and starts a culling session for the day chosen.
 * The constructor builds the fixed frame once, with a stack of three pages: loading, days and
 * empty. After that the store drives it: its signals call refresh, which rewrites texts, page and
 * enabled states, while a changed preview also makes rebuildRows replace the day rows. A row's
 * button runs start, which awaits the store's createSession and then either closes the sheet as
 * accepted or shows the error in the bar at the bottom.
 */
#include "CullFolderPreviewSheet.h"

#include "CullPhotoImage.h"
#include "CullSignalDisplays.h"
#include "NativeCullStore.h"

#include "core/Paths.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSHairline.h"
#include "design/DSInk.h"
#include "design/DSPillButton.h"
#include "design/SymbolRegistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <optional>

namespace {

QLabel* text(const QString& s, const QFont& font, const DynamicColor& color, QWidget* parent) {
  auto* l = new QLabel(s, parent);
  l->setFont(font);
  DSInk::set(l, color);
  return l;
}

QLabel* symbol(const QString& name, qreal side, const DynamicColor& color, QWidget* parent) {
  auto* l = new QLabel(parent);
  // The callback reads the colour and the label's pixel ratio when it runs, not when the label is
  // made, so each run draws the symbol for the values then in effect.
  DSInk::follow(l, [l, name, side, color] { l->setPixmap(SymbolRegistry::pixmap(name, side, color.current(), l->devicePixelRatioF())); });
  return l;
}

// The fields' own base colour at an opacity, in the appearance in effect.
const DynamicColor kBase{{0.135f, 0.135f, 0.148f, 1}, {1, 1, 0.998f, 1}};

// A rounded background behind a row or a capsule.
class Backdrop : public QWidget {
 public:
  // A negative radius asks for a full capsule: half the drawn height is used, whatever the height
  // turns out to be. A pill 24 high is drawn 23.2 high and gets a radius of 11.6.
  Backdrop(qreal radius, DynamicColor fill, std::optional<DynamicColor> stroke, QWidget* parent)
      : QWidget(parent), radius_(radius), fill_(fill), stroke_(stroke) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 0.4 is half the 0.8 pen, so the outline's outer half stays inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
    const qreal radius = radius_ < 0 ? r.height() / 2 : radius_;
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    p.fillPath(shape, fill_.current());
    if (stroke_) {
      p.setPen(QPen(stroke_->current(), 0.8));
      p.drawPath(shape);
    }
  }

 private:
  qreal radius_;
  DynamicColor fill_;
  std::optional<DynamicColor> stroke_;
};

// Takes the time out of a "date time" string: "2024-05-01 09:30:12" gives "09:30:12". A string
// without spaces comes back whole, and an empty or blank one gives an empty string.
QString lastPart(const QString& s) {
  const QStringList parts = s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  return parts.isEmpty() ? QString() : parts.last();
}

}  // namespace

CullFolderPreviewSheet::CullFolderPreviewSheet(NativeCullStore& store, QWidget* parent)
    : QDialog(parent), store_(store) {
  setObjectName(QStringLiteral("cull.previewSheet"));
  setWindowTitle(QStringLiteral("建一个选片会话"));
  setWindowModality(Qt::WindowModal);
  setFixedSize(760, 560);
  const DynamicColor& secondary = DS::System::secondaryLabel;
  const DynamicColor& orange = DS::System::orange;

  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(18, 18, 18, 18);
  headerRow->setSpacing(12);
  auto* tile = new Backdrop(9, orange.withOpacity(0.11), std::nullopt, header);
  tile->setFixedSize(34, 34);
  auto* tileIcon = symbol(QStringLiteral("folder.badge.plus"), 20, orange, tile);
  tileIcon->setGeometry(7, 7, 20, 20);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(text(QStringLiteral("建一个选片会话"), DS::Font::system(16, QFont::DemiBold),
                         DS::System::label, header));
  subtitle_ = text({}, DS::Font::system(10.5), secondary, header);
  path_ = text({}, DS::Font::system(9, QFont::Normal, DS::Font::Design::Monospaced),
               DS::System::tertiaryLabel, header);
  path_->setObjectName(QStringLiteral("cull.previewSheet.path"));
  titles->addWidget(subtitle_);
  titles->addWidget(path_);
  auto* close = DSPillButton::secondary(QString(), header, 26);
  close->setObjectName(QStringLiteral("cull.previewSheet.close"));
  close->setSymbol(QStringLiteral("xmark"));
  close->setToolTip(QStringLiteral("关闭"));
  connect(close, &QPushButton::clicked, this, &CullFolderPreviewSheet::closeAndClear);
  headerRow->addWidget(tile);
  headerRow->addLayout(titles, 1);
  headerRow->addWidget(close);

  auto* divider = new DSHairline(this);

  stack_ = new QStackedWidget(this);
  loading_ = new QWidget(stack_);
  {
    auto* col = new QVBoxLayout(loading_);
    col->setSpacing(12);
    col->addStretch(1);
    col->addWidget(new DSActivitySpinner(22, secondary, loading_), 0, Qt::AlignHCenter);
    col->addWidget(text(QStringLiteral("正在按拍摄日整理这个文件夹…"), DS::Font::system(11), secondary, loading_), 0,
                   Qt::AlignHCenter);
    col->addStretch(1);
  }
  days_ = new QScrollArea(stack_);
  {
    // The cast is valid because days_ was created as a QScrollArea just above; it has to change if
    // the page ever becomes another kind of widget.
    auto* scroll = static_cast<QScrollArea*>(days_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(20, 20, 20, 20);
    col->setSpacing(14);
    auto* statsRow = new QHBoxLayout;
    statsRow->setSpacing(14);
    // The order of the icons must match the order of the texts in statTexts: photos, RAW files,
    // shooting days.
    const char* icons[3] = {"photo.stack", "camera.aperture", "calendar"};
    for (int i = 0; i < 3; ++i) {
      auto* pill = new Backdrop(-1, kBase.withOpacity(0.7), std::nullopt, content);
      pill->setFixedHeight(24);
      auto* row = new QHBoxLayout(pill);
      row->setContentsMargins(9, 0, 9, 0);
      row->setSpacing(5);
      row->addWidget(symbol(QString::fromLatin1(icons[i]), 11, secondary, pill));
      stats_[i] = text({}, DS::Font::system(10.5, QFont::Medium), secondary, pill);
      row->addWidget(stats_[i]);
      statsRow->addWidget(pill);
    }
    statsRow->addStretch(1);
    col->addLayout(statsRow);
    auto* explain = text(QStringLiteral("按天分开选片，避免不同天的连拍混在一起。"), DS::Font::system(10.5), secondary, content);
    explain->setWordWrap(true);
    explain->setMaximumWidth(620);
    col->addWidget(explain);
    // The day rows have a layout of their own, so rebuildRows can empty it completely without
    // touching the pills and the explanation above.
    rows_ = new QVBoxLayout;
    rows_->setSpacing(14);
    col->addLayout(rows_);
    col->addStretch(1);
    scroll->setWidget(content);
  }
  empty_ = new QWidget(stack_);
  {
    auto* col = new QVBoxLayout(empty_);
    col->setContentsMargins(30, 30, 30, 30);
    col->setSpacing(12);
    col->addStretch(1);
    col->addWidget(symbol(QStringLiteral("exclamationmark.triangle"), 24, orange, empty_), 0, Qt::AlignHCenter);
    emptyText_ = text({}, DS::Font::system(12), secondary, empty_);
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setWordWrap(true);
    col->addWidget(emptyText_);
    auto* again = DSPillButton::secondary(QStringLiteral("换一个文件夹"), empty_, 28);
    again->setObjectName(QStringLiteral("cull.previewSheet.again"));
    connect(again, &QPushButton::clicked, this, &CullFolderPreviewSheet::closeAndClear);
    col->addWidget(again, 0, Qt::AlignHCenter);
    col->addStretch(1);
  }
  stack_->addWidget(loading_);
  stack_->addWidget(days_);
  stack_->addWidget(empty_);

  // The bar sits outside the stack, so it can appear under the day list without replacing it. It
  // serves two purposes, progress while a session is created and the reason after a failure;
  // refresh picks the text.
  creatingBar_ = new QWidget(this);
  {
    creatingBar_->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(creatingBar_);
    row->setContentsMargins(18, 10, 18, 10);
    row->setSpacing(10);
    row->addWidget(new DSActivitySpinner(14, secondary, creatingBar_));
    creatingText_ = text(QStringLiteral("正在准备选片…"), DS::Font::system(11, QFont::Medium),
                         DS::System::label, creatingBar_);
    creatingText_->setWordWrap(true);
    row->addWidget(creatingText_, 1);
  }

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(header);
  column->addWidget(divider);
  column->addWidget(stack_, 1);
  column->addWidget(creatingBar_);

  // Directly connected slots run in the order of connection, so on a changed preview refresh comes
  // before rebuildRows. It then still walks the old start buttons, which stay alive until
  // rebuildRows clears the list and deletes them.
  for (auto signal : {&NativeCullStore::previewChanged, &NativeCullStore::previewLoadingChanged,
                      &NativeCullStore::creatingChanged, &NativeCullStore::errorMessageChanged}) {
    connect(&store, signal, this, &CullFolderPreviewSheet::refresh);
  }
  connect(&store, &NativeCullStore::previewChanged, this, &CullFolderPreviewSheet::rebuildRows);
  // The store may already hold a preview or be loading one when the sheet is made, and no signal
  // would announce that, so both steps run once by hand.
  rebuildRows();
  refresh();
}

// Loading wins over a preview the store still holds, so old days are not offered while a new
// folder is being read. A preview without any scenes still counts as days; the empty page is for
// having no preview at all.
CullFolderPreviewSheet::Content CullFolderPreviewSheet::content() const {
  if (store_.previewLoading()) return Content::loading;
  return store_.preview() ? Content::days : Content::empty;
}

// Two different times are cut to five characters each: "09:30:12" and "11:05:40" give
// "09:30–11:05". Without a last time the first stands alone, and without a first time the result
// is empty, which detailLine takes as a part to leave out.
QString CullFolderPreviewSheet::timeRange(const CullScene& scene) {
  const QString t1 = lastPart(scene.firstTime), t2 = lastPart(scene.lastTime);
  if (!t1.isEmpty() && !t2.isEmpty() && t1 != t2) return t1.left(5) + QStringLiteral("–") + t2.left(5);
  return t1;
}

// The group count is always present, so the line is never empty. With 12 groups, no camera and no
// times it reads just "12 组".
QString CullFolderPreviewSheet::detailLine(const CullScene& scene) {
  // A part that is not known leaves no separator behind.
  QStringList parts;
  if (!scene.camera.isEmpty()) parts << scene.camera;
  parts << QString::number(scene.groupCount) + QStringLiteral(" 组");
  if (const QString range = timeRange(scene); !range.isEmpty()) parts << range;
  return parts.join(QStringLiteral(" · "));
}

QString CullFolderPreviewSheet::shownPath(const QString& folderPath, const QString& home) {
  return Paths::abbreviatingHome(folderPath, home);
}

QString CullFolderPreviewSheet::subtitleText() const {
  return store_.preview() ? store_.preview()->folderName : QStringLiteral("正在读取文件夹…");
}

// The store's error explains an empty page best; the general sentence is used only when there is
// none.
QString CullFolderPreviewSheet::emptyText() const {
  return store_.errorMessage() ? *store_.errorMessage() : QStringLiteral("这个文件夹里没有可选的摄影作品");
}

QStringList CullFolderPreviewSheet::statTexts() const {
  if (!store_.preview()) return {};
  const CullPreview& p = *store_.preview();
  return {QStringLiteral("%1 张").arg(p.photoCount), QStringLiteral("%1 RAW").arg(p.rawCount),
          QStringLiteral("%1 个拍摄日").arg(p.scenes.size())};
}

// Dates come in the order of the preview's scenes, the same order in which rebuildRows adds the
// rows. While loading the list is empty even if an older preview is still held, matching the page
// on show. The preview can be dereferenced because the days page implies that there is one.
QStringList CullFolderPreviewSheet::rowDates() const {
  QStringList dates;
  if (content() == Content::days) {
    for (const CullScene& scene : store_.preview()->scenes) dates << scene.date;
  }
  return dates;
}

bool CullFolderPreviewSheet::startEnabled() const { return !store_.creating(); }

bool CullFolderPreviewSheet::showsCreatingBar() const { return store_.creating(); }

// Everything is derived again from the store and creationError_, so it does not matter which
// signal came or how many times it runs. It never adds or removes rows; that is left to
// rebuildRows.
void CullFolderPreviewSheet::refresh() {
  subtitle_->setText(subtitleText());
  path_->setVisible(store_.preview().has_value());
  if (store_.preview()) {
    const QString shown = shownPath(store_.preview()->folderPath, Paths::home());
    // The path is shortened in the middle, which keeps both its start and the folder's own name at
    // the end readable. The limit of 560 pixels is fixed because the sheet's width is fixed.
    path_->setText(QFontMetrics(path_->font()).elidedText(shown, Qt::ElideMiddle, 560));
  }
  switch (content()) {
    case Content::loading:
      stack_->setCurrentWidget(loading_);
      break;
    case Content::days:
      stack_->setCurrentWidget(days_);
      break;
    case Content::empty:
      stack_->setCurrentWidget(empty_);
      break;
  }
  emptyText_->setText(emptyText());
  const QStringList stats = statTexts();
  // Without a preview the list is empty, and value(i) then gives an empty string where plain
  // indexing would be out of range.
  for (int i = 0; i < 3; ++i) stats_[i]->setText(stats.value(i));
  for (QPushButton* b : startButtons_) b->setEnabled(startEnabled());
  // A running creation discards the message of an earlier failure, so the bar never goes back to
  // an old error once the new attempt ends.
  if (store_.creating()) creationError_.clear();
  creatingText_->setText(store_.creating() ? QStringLiteral("正在准备选片…") : creationError_);
  creatingBar_->setVisible(store_.creating() || !creationError_.isEmpty());
}

// The button list is cleared first because the buttons belong to the rows about to be deleted, and
// refresh would otherwise walk dangling pointers. An item taken from the layout belongs to the
// caller, and deleting it does not delete its widget, so both are deleted here.
void CullFolderPreviewSheet::rebuildRows() {
  startButtons_.clear();
  while (QLayoutItem* item = rows_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (!store_.preview()) return;
  // The loop runs over a copy, so the scenes it refers to stay valid even if the store's preview
  // is replaced meanwhile.
  const CullPreview preview = *store_.preview();
  for (const CullScene& scene : preview.scenes) rows_->addWidget(sceneRow(scene, preview.folderPath));
}

// The row is made without a parent and must go straight into a layout, which gives it one; until
// then nothing owns it. Its start button is added to startButtons_, so each call must be matched
// by the clearing in rebuildRows before the row is deleted.
QWidget* CullFolderPreviewSheet::sceneRow(const CullScene& scene, const QString& folderPath) {
  // The day starts in the folder it was listed for, even if a newer preview has landed since.
  const DynamicColor& secondary = DS::System::secondaryLabel;
  auto* row = new Backdrop(11, kBase.withOpacity(0.48), DS::System::label.withOpacity(0.06 / 0.85), nullptr);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(11, 11, 11, 11);
  layout->setSpacing(14);
  QWidget* cover = nullptr;
  if (scene.coverPath) {
    auto* image = new CullPhotoImage(store_, scene.coverPath, 480, CullPhotoImage::ContentMode::fill, row);
    image->setCornerRadius(8);
    cover = image;
  } else {
    // No cover at all is a plain tile, not a failed photo.
    cover = new Backdrop(8, cullcolor::quaternaryLabel(), std::nullopt, row);
  }
  cover->setObjectName(QStringLiteral("cover"));
  cover->setFixedSize(98, 64);
  layout->addWidget(cover);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  top->addWidget(text(scene.date, DS::Font::system(12.5, QFont::DemiBold), DS::System::label, row));
  top->addWidget(text(QStringLiteral("%1 张").arg(scene.photoCount),
                      DS::Font::system(9.5, QFont::Normal, DS::Font::Design::Monospaced), secondary, row));
  if (scene.rawCount >= 1) {
    const DynamicColor& orange = DS::System::orange;
    auto* raw = new Backdrop(-1, orange.withOpacity(0.11), std::nullopt, row);
    raw->setFixedHeight(16);
    auto* rawRow = new QHBoxLayout(raw);
    rawRow->setContentsMargins(5, 0, 5, 0);
    rawRow->addWidget(text(QStringLiteral("RAW %1").arg(scene.rawCount), DS::Font::system(8.5, QFont::DemiBold), orange, raw));
    top->addWidget(raw);
  }
  top->addStretch(1);
  texts->addLayout(top);
  texts->addWidget(text(detailLine(scene), DS::Font::system(9.5), secondary, row));
  layout->addLayout(texts, 1);
  layout->addSpacing(12);
  auto* startButton = DSPillButton::primary(QStringLiteral("开始选片"), row, 26);
  startButton->setObjectName(QStringLiteral("cull.previewSheet.start.") + scene.date);
  startButton->setSymbol(QStringLiteral("arrow.right"));
  // The state is set here as well as in refresh, because refresh has already run when a changed
  // preview rebuilds the rows. A row built during a creation would otherwise be clickable.
  startButton->setEnabled(startEnabled());
  const QString date = scene.date;
  // The lambda keeps its own copies of folder and date; the scene is a reference into rebuildRows'
  // local preview, long gone by the time of a click.
  connect(startButton, &QPushButton::clicked, this, [this, folderPath, date] { start(folderPath, date); });
  startButtons_.push_back(startButton);
  layout->addWidget(startButton);
  return row;
}

// The dialog is hidden before the preview is cleared, so any change of page that follows is not
// seen. Calling done directly also bypasses the check in reject.
void CullFolderPreviewSheet::closeAndClear() {
  done(QDialog::Rejected);
  store_.clearPreview();
}

// A coroutine that outlives the click that started it. Both strings are taken by value, so they
// live in its frame across the await; references could dangle. The first check ignores a second
// start while a session is being created.
QCoro::Task<> CullFolderPreviewSheet::start(QString folderPath, QString date) {
  if (store_.creating()) co_return;
  QPointer<CullFolderPreviewSheet> self(this);
  NativeCullStore* store = &store_;
  creationError_.clear();
  co_await store->createSession(folderPath, date, QString());
  // The sheet may have been destroyed during the await, so no member may be touched before this
  // check. The guarded pointer becomes null in that case and the coroutine just ends.
  if (!self) co_return;
  if (store->current()) {
    self->done(QDialog::Accepted);
    co_return;
  }
  // A failed creation leaves the day list up; say why where the creating bar was.
  self->creationError_ = store->errorMessage().value_or(QStringLiteral("没能创建选片会话"));
  // The message is a member that the store knows nothing about, so no signal announces it; without
  // this call the bar would not show the reason.
  self->refresh();
}

// QDialog sends both the Escape key and the window's close button through reject, so ignoring it
// here keeps the sheet open against both while a session is being created.
void CullFolderPreviewSheet::reject() {
  if (store_.creating()) return;
  QDialog::reject();
}
