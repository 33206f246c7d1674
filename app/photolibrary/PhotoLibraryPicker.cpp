/*
 * Shows the newest photos of the library as a grid of selectable tiles and hands back the
 * identifiers of the selected ones. The constructor builds the widgets and starts a worker, which
 * opens the library, posts the asset list to fill() on the GUI thread and then posts one picture
 * after another. A picture finds its tile by row number, so the rows must keep the order of the
 * fetched assets. The worker may outlive the dialog: alive_ tells it to stop, and the guarded
 * pointer is tested on the GUI thread before use.
 */
#include "PhotoLibraryPicker.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The picker is the system's own: it sees the whole library whatever the application may.
std::unique_ptr<photolib::PhotoLibrary> openWhole(photolib::PhotoLibrary::Options options) {
  // Changes only this by-value copy; the caller's options keep their own owner setting. A library
  // that is missing or fails to open gives null.
  options.owner = true;
  auto opened = photolib::PhotoLibrary::open(options, photolib::PhotoLibrary::OpenMode::ExistingOnly);
  return opened.ok() ? std::move(opened.value()) : nullptr;
}

}  // namespace

PhotoLibraryPicker::PhotoLibraryPicker(photolib::PhotoLibrary::Options library, QStringList chosen, QWidget* parent)
    : QDialog(parent), library_(std::move(library)), initiallyChosen_(chosen.begin(), chosen.end()) {
  setWindowTitle(QStringLiteral("选择照片"));
  setWindowModality(Qt::WindowModal);
  resize(640, 520);
  auto* heading = new QLabel(QStringLiteral("选择“Orvane”可以访问的照片"), this);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  list_ = new QListWidget(this);
  list_->setViewMode(QListView::IconMode);
  list_->setIconSize(QSize(kThumbnailEdge, kThumbnailEdge));
  // Cells of 144 × 160 for a 120 pixel picture: the extra height leaves room for the date below
  // it.
  list_->setGridSize(QSize(kThumbnailEdge + 24, kThumbnailEdge + 40));
  list_->setResizeMode(QListView::Adjust);
  list_->setMovement(QListView::Static);
  list_->setWordWrap(true);
  // A click picks a photo or puts it back; the picked ones stay highlighted.
  list_->setSelectionMode(QAbstractItemView::MultiSelection);
  empty_ = new QLabel(QStringLiteral("系统相册中还没有照片。"), this);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->hide();
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  done_ = buttons->addButton(QStringLiteral("完成"), QDialogButtonBox::AcceptRole);
  done_->setDefault(true);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(list_, 1);
  layout->addWidget(empty_, 1);
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // Emitted before accept(), while the dialog and its list are still there to be read.
    emit picked(chosenIdentifiers());
    accept();
  });
  connect(list_, &QListWidget::itemSelectionChanged, this, &PhotoLibraryPicker::updateCount);

  // The list, then the pictures, off the GUI thread.
  const QPointer<PhotoLibraryPicker> self(this);
  // Options and flag are captured by value, because the picker's members may be gone while this
  // runs.
  [[maybe_unused]] auto work = QtConcurrent::run([self, alive = alive_, options = library_] {
    auto whole = openWhole(options);
    photolib::FetchOptions newest;
    newest.sort = photolib::FetchOptions::Sort::CreationDateDescending;
    newest.fetchLimit = kShownLimit;
    const std::vector<photolib::Asset> assets = whole ? whole->fetchAssets(newest) : std::vector<photolib::Asset>();
    // Posted to the application object, which does not depend on the picker's lifetime. Calls
    // posted to one receiver run in order, so fill() has made the rows before any picture arrives.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [self, assets] {
      if (self) self->fill(assets);
    });
    // Checked only after the empty list was posted, so a library that did not open still ends in
    // the loaded state with the empty notice.
    if (!whole) return;
    photolib::ImageRequestOptions square;
    square.contentMode = photolib::ImageRequestOptions::ContentMode::AspectFill;
    square.resizeMode = photolib::ImageRequestOptions::ResizeMode::Exact;
    // The flag is read before each picture; closing the picker lets at most the current request
    // finish.
    for (int i = 0; i < static_cast<int>(assets.size()) && *alive; ++i) {
      const QImage image = whole->requestImage(assets[i].localIdentifier, QSize(kThumbnailEdge, kThumbnailEdge), square).image;
      // The tile keeps its placeholder, and the row numbers of later pictures do not shift.
      if (image.isNull()) continue;
      // The middle square of the picture, like every other tile.
      QRect middle(0, 0, kThumbnailEdge, kThumbnailEdge);
      // For a 180 × 120 picture the centre is (89, 59), so the cut takes columns 30 to 149 and the
      // full height.
      middle.moveCenter(image.rect().center());
      const QImage tile = image.copy(middle);
      QMetaObject::invokeMethod(QCoreApplication::instance(), [self, i, tile] {
        // The pixmap is made here because pixmaps belong on the GUI thread; the worker handles
        // only QImage.
        if (self && i < self->list_->count()) self->list_->item(i)->setIcon(QIcon(QPixmap::fromImage(tile)));
      });
    }
  });
}

// Does not wait for the worker, so closing the dialog never blocks on a slow picture.
PhotoLibraryPicker::~PhotoLibraryPicker() { *alive_ = false; }

void PhotoLibraryPicker::fill(const std::vector<photolib::Asset>& assets) {
  // Preselecting would otherwise run updateCount(), which walks the whole list, for each chosen
  // tile; it runs once at the end instead.
  const QSignalBlocker quiet(list_);
  // Every tile keeps its square while its picture is on the way.
  QPixmap placeholder(kThumbnailEdge, kThumbnailEdge);
  placeholder.fill(palette().color(QPalette::Midlight));
  for (const photolib::Asset& asset : assets) {
    auto* item = new QListWidgetItem(
        asset.creationDate ? asset.creationDate->toLocalTime().toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("—"),
        list_);
    item->setIcon(QIcon(placeholder));
    item->setData(Qt::UserRole, asset.localIdentifier);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setSelected(initiallyChosen_.contains(asset.localIdentifier));
  }
  list_->setVisible(!assets.empty());
  empty_->setVisible(assets.empty());
  loaded_ = true;
  updateCount();
  emit loaded();
}

// The result follows the order of the grid, newest first, not the order of the clicks.
QStringList PhotoLibraryPicker::chosenIdentifiers() const {
  QStringList chosen;
  for (int i = 0; i < list_->count(); ++i) {
    if (list_->item(i)->isSelected()) chosen << list_->item(i)->data(Qt::UserRole).toString();
  }
  return chosen;
}

void PhotoLibraryPicker::updateCount() {
  const qsizetype count = chosenIdentifiers().size();
  done_->setText(count > 0 ? QStringLiteral("完成（%1）").arg(count) : QStringLiteral("完成"));
}
