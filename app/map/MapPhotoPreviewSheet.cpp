#include "MapPhotoPreviewSheet.h"

#include "MapDrawnButton.h"

#include "ApplePhotosMapBridge.h"
#include "MapThumbnail.h"

#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSPillButton.h"
#include "design/SymbolRegistry.h"
#include "photolib/LibraryLocation.h"
#include "platform/FileManager.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPointer>
#include <QResizeEvent>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

MapPhotoPreviewSheet::MapPhotoPreviewSheet(const MapPhotoPoint& photo, QWidget* parent, ThumbnailLoader* loader)
    : QDialog(parent), photo_(photo), loader_(loader) {
  setObjectName(QStringLiteral("map.preview"));
  setWindowTitle(photo.fileName);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(18, 12, 18, 12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  auto* title = new QLabel;
  title->setTextFormat(Qt::PlainText);
  title->setFont(DS::Font::system(14, QFont::DemiBold));
  title->setText(QFontMetrics(title->font()).elidedText(photo.fileName, Qt::ElideMiddle, 640));
  auto* subtitle = new QLabel(this->subtitle());
  subtitle->setTextFormat(Qt::PlainText);
  subtitle->setFont(DS::Font::system(10.5));
  subtitle->setForegroundRole(QPalette::PlaceholderText);
  texts->addWidget(title);
  texts->addWidget(subtitle);
  // "xmark" in a 26-point circle of the primary colour at 6 %.
  auto* close = new MapDrawnButton;
  close->setObjectName(QStringLiteral("map.preview.close"));
  close->setFixedSize(26, 26);
  close->setToolTip(QStringLiteral("关闭"));
  close->setAccessibleName(QStringLiteral("关闭"));
  close->draw = [close](QPainter& p, const QRectF& r) {
    p.setPen(Qt::NoPen);
    p.setBrush(DS::System::label.withOpacity((close->isDown() ? 0.12 : 0.06) / 0.85).current());
    p.drawEllipse(r);
    SymbolRegistry::paint(p, QRectF(r.center() - QPointF(5.5, 5.5), QSizeF(11, 11)), QStringLiteral("xmark"),
                          DS::System::label.current());
  };
  connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
  header->addLayout(texts);
  header->addStretch(1);
  header->addWidget(close);
  column->addLayout(header);

  stage_ = new QLabel;
  stage_->setObjectName(QStringLiteral("map.preview.stage"));
  stage_->setMinimumSize(760, 480);
  stage_->setAlignment(Qt::AlignCenter);
  stage_->setTextFormat(Qt::PlainText);
  stage_->setStyleSheet(QStringLiteral("background: black; color: rgba(255,255,255,0.7);"));
  column->addWidget(stage_, 1);
  auto* stageLayout = new QVBoxLayout(stage_);
  spinner_ = new DSActivitySpinner(22, Qt::white);
  stageLayout->addWidget(spinner_, 0, Qt::AlignCenter);
  failure_ = new QWidget;
  failure_->setObjectName(QStringLiteral("map.preview.failure"));
  auto* failureColumn = new QVBoxLayout(failure_);
  failureColumn->setSpacing(8);
  auto* failureSymbol = new QLabel;
  failureSymbol->setPixmap(SymbolRegistry::pixmap(QStringLiteral("externaldrive.badge.xmark"), 24,
                                                  QColor::fromRgbF(1, 1, 1, 0.55f), devicePixelRatioF()));
  auto* failureText = new QLabel(kFailureText);
  failureText->setFont(DS::Font::system(12));
  failureText->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.7); background: transparent;"));
  failureSymbol->setStyleSheet(QStringLiteral("background: transparent;"));
  failureColumn->addWidget(failureSymbol, 0, Qt::AlignHCenter);
  failureColumn->addWidget(failureText, 0, Qt::AlignHCenter);
  failure_->hide();
  stageLayout->addWidget(failure_, 0, Qt::AlignCenter);

  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(18, 10, 18, 10);
  footer->setSpacing(6);
  auto* where = new QLabel(photo.coordinateLabel());
  where->setFont(DS::Font::system(10.5, QFont::Normal, DS::Font::Design::Monospaced));
  footer->addWidget(where);
  footer->addStretch(1);
  notice_ = new QLabel;
  notice_->setObjectName(QStringLiteral("map.preview.notice"));
  notice_->setTextFormat(Qt::PlainText);
  notice_->setFont(DS::Font::system(11));
  notice_->setStyleSheet(QStringLiteral("color: %1;").arg(DS::Color::danger.current().name()));
  notice_->hide();
  footer->addWidget(notice_);
  if (ApplePhotosMapBridge::isCloudAsset(photo.filePath)) {
    openFolder_ = [](const QString& folder, FileManager::Done done) { FileManager::openFolder(folder, std::move(done)); };
    auto* library = DSPillButton::secondary(QStringLiteral("在系统相册打开"), nullptr, 28);
    library->setToolTip(QStringLiteral("在文件管理器中打开系统相册的文件夹"));
    connect(library, &QPushButton::clicked, this, &MapPhotoPreviewSheet::openLibrary);
    footer->addWidget(library);
  } else {
    auto* open = DSPillButton::primary(QStringLiteral("打开原图"), nullptr, 28);
    auto* reveal = DSPillButton::secondary(QStringLiteral("在文件管理器显示"), nullptr, 28);
    const QString path = photo.filePath;
    connect(open, &QPushButton::clicked, this, [this, path] {
      const bool opened =
          canOpen(path) && QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath()));
      showNotice(opened ? QString() : QStringLiteral("无法打开这张照片"));
    });
    connect(reveal, &QPushButton::clicked, this, [this, path] {
      showNotice(QString());
      FileManager::reveal({path}, this, [this](const QString& failure) { showNotice(failure); });
    });
    footer->addWidget(open);
    footer->addWidget(reveal);
  }
  for (DSPillButton* b : findChildren<DSPillButton*>()) b->setFocusPolicy(Qt::NoFocus);
  column->addLayout(footer);
  showState();
  load();
}

QString MapPhotoPreviewSheet::subtitle() const {
  return photo_.dateLabel() + QStringLiteral(" · ") + photo_.timeLabel() + QStringLiteral(" · ") + photo_.cameraLabel();
}

QList<DSPillButton*> MapPhotoPreviewSheet::actions() const { return findChildren<DSPillButton*>(); }

QString MapPhotoPreviewSheet::notice() const { return notice_->isHidden() ? QString() : notice_->text(); }

void MapPhotoPreviewSheet::openLibrary() {
  // The library keeps its pictures in a folder of its own; that folder is what there is to open.
  const QString folder = photolib::LibraryLocation::libraryPath();
  const QString failure = QStringLiteral("无法打开系统相册的文件夹");
  if (!QFileInfo(folder).isDir() || !openFolder_) {
    showNotice(failure);
    return;
  }
  showNotice(QString());
  openFolder_(folder, [self = QPointer<MapPhotoPreviewSheet>(this), failure](bool opened) {
    if (self && !opened) self->showNotice(failure);
  });
}

void MapPhotoPreviewSheet::showNotice(const QString& text) {
  notice_->setText(text);
  notice_->setVisible(!text.isEmpty());
}

bool MapPhotoPreviewSheet::canOpen(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile()) return false;
  const QString canonical = info.canonicalFilePath();
  if (canonical.isEmpty() || !QFileInfo(canonical).isFile()) return false;
  const QString type = QMimeDatabase().mimeTypeForFile(canonical, QMimeDatabase::MatchContent).name();
  return type.startsWith(QLatin1String("image/")) || type.startsWith(QLatin1String("video/"));
}

QCoro::Task<> MapPhotoPreviewSheet::load() {
  QPointer<MapPhotoPreviewSheet> self(this);
  ThumbnailLoader& loader = loader_ ? *loader_ : ThumbnailLoader::shared();
  failed_ = false;
  // A library item is asked for once, large; a file from the largest thumbnail down.
  const QList<int> sizes = ApplePhotosMapBridge::isCloudAsset(photo_.filePath) ? QList<int>{1800} : QList<int>{1600, 600, 420};
  for (int size : sizes) {
    const QUrl url = mapThumbnailURL(photo_.filePath, size);
    if (url.isEmpty()) continue;
    const QImage image = co_await loader.image(url);
    if (!self) co_return;
    if (!image.isNull()) {
      image_ = image;
      showState();
      co_return;
    }
  }
  failed_ = true;
  showState();
}

void MapPhotoPreviewSheet::showState() {
  if (!image_.isNull()) {
    const QSize area = stage_->size().expandedTo(QSize(760, 480));
    stage_->setPixmap(QPixmap::fromImage(image_.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    spinner_->hide();
    failure_->hide();
    return;
  }
  stage_->clear();
  failure_->setVisible(failed_);
  spinner_->setVisible(!failed_);
}

void MapPhotoPreviewSheet::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  showState();  // the picture fitted to the stage again
}

bool MapPhotoPreviewSheet::showsFailure() const { return !failure_->isHidden(); }

QSize MapPhotoPreviewSheet::shownImageSize() const {
  const QPixmap shown = stage_->pixmap();
  return shown.isNull() ? QSize() : shown.size() / shown.devicePixelRatio();
}
