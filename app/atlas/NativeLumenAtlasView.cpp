/*
 * Builds the page as full-size layers, backdrop, grain, content and banner, over a store that
 * holds the page's state. Showing and hiding the widget start and outdate the store's loads, and
 * the store's signals recolour the backdrop and fill the banner. The poster export is a coroutine
 * that renders, looks for a folder and opens a save dialog, whose finished handler writes the
 * file. The page may be deleted during either wait or while the dialog is open, so these steps
 * hold QPointers to page and store and end the store's busy state even without the page.
 */
#include "NativeLumenAtlasView.h"

#include "LumenAstrolabeStage.h"
#include "LumenAtlasHeaderBar.h"
#include "LumenExportBanner.h"
#include "LumenFilmContactSheet.h"
#include "LumenTelemetryCard.h"
#include "NativeLumenAtlasStore.h"

#include "core/ExportFolder.h"
#include "core/WorkspaceContext.h"
#include "core/WorkspacePresenter.h"
#include "core/WorkspaceRegistry.h"
#include "design/Appearance.h"
#include "design/DSLayoutStyle.h"
#include "design/DSPhotoFluidBackdropView.h"
#include "design/DSStaticGrainOverlay.h"
#include "gallery/NativeGalleryStore.h"
#include "platform/FileManager.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kPageMaxWidth = 1220;

qreal grainOpacity(bool dark) { return dark ? 0.038 : 0.028; }

}  // namespace

NativeLumenAtlasView::NativeLumenAtlasView(NativeLumenAtlasStore& store, OpenInGallery onOpenInGallery,
                                           OpenReview onOpenReview, PreviewStack onPreviewStack, QWidget* parent)
    : QWidget(parent), store_(store), reveal_([this](const QString& path) {
        // Saved either way: the banner says so, and that the file manager did not show it.
        FileManager::reveal({path}, this, [this](const QString& failure) {
          store_.showExportBanner(NativeLumenAtlasStore::kExportedBanner + QStringLiteral("；") + failure);
        });
      }) {
  const bool dark = Appearance::shared().isDark();
  // Later siblings lie above earlier ones, so the order of creation here is the order of the
  // layers, with the banner made last.
  backdrop_ = new DSPhotoFluidBackdropView(false, this);
  grain_ = new DSStaticGrainOverlay(grainOpacity(dark), this);
  grain_->setAttribute(Qt::WA_TransparentForMouseEvents);

  content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new LumenAtlasHeaderBar(store_, content_);
  column->addWidget(header_);

  page_ = new QScrollArea(content_);
  page_->setFrameShape(QFrame::NoFrame);
  page_->setWidgetResizable(true);
  page_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Hides the bar only; the wheel still scrolls a page taller than the viewport.
  page_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  page_->setAutoFillBackground(false);
  page_->viewport()->setAutoFillBackground(false);
  auto* canvas = new QWidget;
  canvas->setAutoFillBackground(false);
  auto* centring = new QHBoxLayout(canvas);
  centring->setContentsMargins(0, 0, 0, 0);
  auto* sheetPage = new QWidget(canvas);
  sheetPage->setMaximumWidth(kPageMaxWidth);
  // The sheet page takes the width up to its maximum, and the two stretches share what is left: a
  // canvas 1600 wide leaves 190 on either side.
  centring->addStretch(0);
  centring->addWidget(sheetPage, 1);
  centring->addStretch(0);
  auto* stack = new QVBoxLayout(sheetPage);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(22);

  // The card and the film base keep room for their shadows inside their own rectangles; the
  // margins give it back so their visible edges sit 26 points in.
  auto* topRow = new QHBoxLayout;
  // The callback is moved only into the contact sheet further down, its last user; moving it here
  // could leave the sheet without one.
  stage_ = new LumenAstrolabeStage(store_, onPreviewStack, sheetPage);
  card_ = new LumenTelemetryCard(store_, std::move(onOpenInGallery), std::move(onOpenReview), sheetPage);
  topRow->addWidget(stage_, 0, Qt::AlignVCenter);
  topRow->addWidget(card_, 1, Qt::AlignVCenter);
  const QMargins card = DSLayoutStyle::room(card_);
  // The top margin cannot go below zero: a shadow room of 10 leaves 8, and one of 30 leaves 0.
  topRow->setContentsMargins(26, 18 - std::min(18, card.top()), 26 - card.right(), 0);
  topRow->setSpacing(26 - card.left());
  stack->addLayout(topRow);

  auto* sheetRow = new QHBoxLayout;
  sheet_ = new LumenFilmContactSheet(store_, std::move(onPreviewStack), sheetPage);
  const int film = sheet_->shadowRoom();
  // A shadow room of 16 gives side margins of 10, so the film's edge lies 26 in; the gap above
  // comes from the column's spacing.
  sheetRow->setContentsMargins(26 - film, 0, 26 - film, std::max(0, 26 - film));
  sheetRow->addWidget(sheet_);
  stack->addLayout(sheetRow);
  // Takes up spare height, so the rows stay at the top of a tall window.
  stack->addStretch(1);
  page_->setWidget(canvas);
  canvas->setAutoFillBackground(false);  // setWidget turns it on; the backdrop shows through
  column->addWidget(page_, 1);

  banner_ = new LumenExportBanner(this);

  connect(header_, &LumenAtlasHeaderBar::exportRequested, this, [this] { exportExhibitionPoster(); });
  connect(&store_, &NativeLumenAtlasStore::exportBannerChanged, this,
          [this] { banner_->setText(store_.exportBanner().value_or(QString())); });
  // The ambient colours follow the active arc, which any of the four signals below can change.
  const auto backdrop = [this] { refreshBackdrop(); };
  connect(&store_, &NativeLumenAtlasStore::segmentsChanged, this, backdrop);
  connect(&store_, &NativeLumenAtlasStore::dimensionChanged, this, backdrop);
  connect(&store_, &NativeLumenAtlasStore::selectedSegmentIdChanged, this, backdrop);
  connect(&store_, &NativeLumenAtlasStore::hoveredSegmentIdChanged, this, backdrop);
  connect(&Appearance::shared(), &Appearance::changed, this, [this](bool nowDark) {
    // The grain is a little stronger on the dark backdrop.
    delete grain_;
    grain_ = new DSStaticGrainOverlay(grainOpacity(nowDark), this);
    grain_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The new widget starts hidden, on top of its siblings and without the page's size, and no
    // resize event is due; geometry, stacking and visibility must all be set here.
    grain_->setGeometry(rect());
    grain_->stackUnder(content_);
    grain_->show();
    refreshBackdrop();
  });
  refreshBackdrop();
}

void NativeLumenAtlasView::refreshBackdrop() {
  const bool dark = Appearance::shared().isDark();
  const auto colors = store_.ambientColors(dark);
  const QColor base = dark ? QColor::fromRgbF(0.055f, 0.055f, 0.065f) : QColor::fromRgbF(0.962f, 0.952f, 0.934f);
  backdrop_->updateColors(base, colors[0], colors[1], colors[2], !dark, false);
}

void NativeLumenAtlasView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The layers are not in a layout of the page, so each must be given its size here.
  backdrop_->setGeometry(rect());
  grain_->setGeometry(rect());
  content_->setGeometry(rect());
  banner_->setGeometry(rect());
  banner_->raise();
}

void NativeLumenAtlasView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Draws a new film generation, so a sheet whose load was outdated by an earlier hide is filled
  // again on return.
  store_.appear();
}

void NativeLumenAtlasView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  store_.disappear();
}

QCoro::Task<> NativeLumenAtlasView::exportExhibitionPoster() {
  // renderPoster() raises this flag before its first wait, so a second request cannot slip in
  // between. The flag stays up until the dialog finishes, which also keeps a second dialog from
  // opening.
  if (store_.isExportingPoster()) co_return;
  QPointer<NativeLumenAtlasView> self(this);
  // The store outlives a page released meanwhile: its export must end whatever becomes of the page.
  QPointer<NativeLumenAtlasStore> store(&store_);
  // Taken before the wait, so the name matches the dimension drawn on the poster even if the user
  // switches meanwhile.
  const QString fileName = store_.posterFileName();
  const std::optional<QByteArray> png = co_await store_.renderPoster(Appearance::shared().isDark());
  // No finishPosterExport() is needed here: either renderPoster() has already ended the busy
  // state, or the store is gone.
  if (!png) co_return;
  if (!self) {
    if (store) store->finishPosterExport();
    co_return;
  }
  // Not into the library: a poster saved among the photos would be indexed as one of them.
  const QUrl base = store_.baseUrl();
  const QString folder = co_await ExportFolder::outsideLibrary(base);
  // Looking up the folder is a second wait, so the page has to be checked again before window() is
  // called.
  if (!self) {
    if (store) store->finishPosterExport();
    co_return;
  }
  // Its parent is the window, not the page, so the dialog can stay open after the page is deleted.
  auto* dialog = new QFileDialog(window(), QStringLiteral("导出光影年鉴海报"));
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilter(QStringLiteral("PNG (*.png)"));
  dialog->setDefaultSuffix(QStringLiteral("png"));
  dialog->setDirectory(folder);
  dialog->selectFile(fileName);
  // The dialog deletes itself once closed, and saveDialog_, a QPointer, then reads null.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  saveDialog_ = dialog;
  // The dialog is the connection's context, so the handler still runs when the page is gone; it
  // carries its own copy of the PNG for that case.
  connect(dialog, &QFileDialog::finished, dialog, [self, store, dialog, bytes = *png](int result) {
    // Done before the check for a cancelled dialog, so cancelling also allows the next export.
    if (store) store->finishPosterExport();
    const QStringList chosen = dialog->selectedFiles();
    if (result != QDialog::Accepted || chosen.isEmpty() || chosen.front().isEmpty()) return;
    if (self) {
      self->savePoster(chosen.front(), bytes);
    } else {
      // The page went while the dialog was open: the user's save still happens.
      const std::optional<QString> error = NativeLumenAtlasStore::writePoster(chosen.front(), bytes);
      if (store) store->showExportBanner(error ? QStringLiteral("导出失败：") + *error : NativeLumenAtlasStore::kExportedBanner);
    }
  });
  // Returns at once: the coroutine ends here and the handler above does the rest.
  dialog->open();
}

void NativeLumenAtlasView::savePoster(const QString& path, const QByteArray& png) {
  if (const std::optional<QString> error = NativeLumenAtlasStore::writePoster(path, png)) {
    store_.showExportBanner(QStringLiteral("导出失败：") + *error);
    return;
  }
  // setRevealer() may have set an empty function; the poster is then saved without being shown.
  if (reveal_) reveal_(path);
  store_.showExportBanner(NativeLumenAtlasStore::kExportedBanner);
}

void NativeLumenAtlasView::registerWorkspace(WorkspaceRegistry& registry) {
  registry.registerWorkspace(
      NativeTab::lumenAtlas,
      {.build = [](WorkspaceContext& c) -> QWidget* {
        auto& store = c.store<NativeLumenAtlasStore>([&c] { return new NativeLumenAtlasStore(c.engine, c.gallery); });
        // The callbacks outlive this call and keep a plain pointer, so the context must live at
        // least as long as the page.
        WorkspaceContext* context = &c;
        const auto openInGallery = [context](LumenDimension dimension, const QString& value) {
          NativeGalleryStore& gallery = context->gallery;
          // Straight to the library: no tour and no load of selectTab's; the filter below loads it.
          context->showTab(NativeTab::gallery);
          // Each filter clears the search and the selection itself.
          switch (dimension) {
            case LumenDimension::scene:
              gallery.applySidebarCategory(value);
              break;
            case LumenDimension::year:
              gallery.applyYear(value);
              break;
            case LumenDimension::camera:
              // Arcs of the sources' fallback name sources, not cameras.
              if (gallery.facets().cameras && gallery.facets().cameras->contains(value)) {
                gallery.applyCamera(value);
              } else {
                gallery.applySidebarSource(value);
              }
              break;
          }
        };
        return new NativeLumenAtlasView(
            store, openInGallery, [context] { context->selectTab(NativeTab::review); },
            [context](const GalleryStack& stack) { context->presenter.presentPreview(stack, false); });
      }});
}
