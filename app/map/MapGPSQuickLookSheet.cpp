/*
 * Shows one photo of a list large on a dark stage, under a header with its name, capture time,
 * camera and place in the list. The current photo is held as a path, and its index is looked up
 * when needed. show() and step() change the path and call refresh(), which rebuilds the header and
 * the arrows and starts an asynchronous load; paintEvent() then draws the picture or the failure
 * mark. loadToken_ ties a load to the refresh that started it, so a late result is dropped.
 */
#include "MapGPSQuickLookSheet.h"

#include "GPSAssetThumbCache.h"
#include "MapGPSCircleButton.h"
#include "MapGPSPalette.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/SymbolRegistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kHeaderHeight = 62;
const DynamicColor kWhite{{1, 1, 1, 1}, {1, 1, 1, 1}};

void setInk(QLabel* l, const DynamicColor& color) {
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color.current());
  l->setPalette(pal);
}

}  // namespace

MapGPSQuickLookSheet::MapGPSQuickLookSheet(QUrl service, QWidget* parent) : QDialog(parent), service_(std::move(service)) {
  setObjectName(QStringLiteral("map.gps.quicklook"));
  setWindowTitle(QStringLiteral("照片大图"));
  setFixedSize(820, 600);

  header_ = new QWidget(this);
  header_->setGeometry(0, 0, width(), kHeaderHeight);
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(18, 12, 18, 12);
  row->setSpacing(10);
  symbol_ = new QLabel;
  symbol_->setFixedSize(13, 13);
  row->addWidget(symbol_);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = new QLabel;
  title_->setObjectName(QStringLiteral("map.gps.quicklook.title"));
  title_->setFont(DS::Font::system(13.5, QFont::DemiBold, DS::Font::Design::Rounded));
  info_ = new QLabel;
  info_->setObjectName(QStringLiteral("map.gps.quicklook.info"));
  info_->setFont(DS::Font::system(10.5, QFont::Normal, DS::Font::Design::Monospaced));
  texts->addWidget(title_);
  texts->addWidget(info_);
  row->addLayout(texts, 1);
  hint_ = new QLabel(QStringLiteral("← / → 切换 · Space 关闭"));
  hint_->setObjectName(QStringLiteral("map.gps.quicklook.hint"));
  hint_->setFont(DS::Font::system(10));
  hint_->setContentsMargins(8, 4, 8, 4);
  hint_->setAttribute(Qt::WA_StyledBackground);
  row->addWidget(hint_);
  close_ = new MapGPSCircleButton(QStringLiteral("xmark"),
                                  {.symbolSide = 11, .ink = DS::System::secondaryLabel, .fill = MapGPSPalette::primary(0.07f)});
  close_->setObjectName(QStringLiteral("map.gps.quicklook.close"));
  close_->setHelp(QStringLiteral("关闭"));
  row->addWidget(close_);
  connect(close_, &QAbstractButton::clicked, this, &QDialog::hide);

  spinner_ = new DSActivitySpinner(28, Qt::white, this);
  const MapGPSCircleButton::Look nav{.diameter = 36, .symbolSide = 14, .ink = kWhite,
                                     .fill = DynamicColor{{1, 1, 1, 0.18f}, {1, 1, 1, 0.18f}},
                                     .disabledFill = DynamicColor{{1, 1, 1, 0.05f}, {1, 1, 1, 0.05f}}};
  prev_ = new MapGPSCircleButton(QStringLiteral("chevron.left"), nav, this);
  prev_->setHelp(QStringLiteral("上一张"));
  next_ = new MapGPSCircleButton(QStringLiteral("chevron.right"), nav, this);
  next_->setHelp(QStringLiteral("下一张"));
  connect(prev_, &QAbstractButton::clicked, this, [this] { step(-1); });
  connect(next_, &QAbstractButton::clicked, this, [this] { step(1); });

  // The label palettes, the symbol's pixmap and the style sheet hold colours already resolved for
  // one appearance, so they are all rebuilt here: once now, after the labels exist, and again on
  // each Appearance::changed.
  const auto colours = [this] {
    const qreal dpr = devicePixelRatioF();
    symbol_->setPixmap(SymbolRegistry::pixmap(QStringLiteral("photo.fill"), 13, DS::Color::accent.current(), dpr));
    setInk(title_, DS::System::label);
    setInk(info_, DS::System::secondaryLabel);
    setInk(hint_, DS::System::tertiaryLabel);
    const QColor wash = MapGPSPalette::primary(0.05f).current();
    // The dots of the object name are escaped because a bare dot in a style sheet selector starts
    // a class name.
    hint_->setStyleSheet(QStringLiteral("#map\\.gps\\.quicklook\\.hint { background: rgba(%1,%2,%3,%4); border-radius: 9px; }")
                             .arg(wash.red())
                             .arg(wash.green())
                             .arg(wash.blue())
                             .arg(wash.alphaF()));
    update();
  };
  colours();
  connect(&Appearance::shared(), &Appearance::changed, this, colours);
  placeStageControls();
}

// Refreshing first gives the sheet its new header before it appears. No photoChanged is emitted
// here. A path outside the list leaves the title empty but is still loaded.
void MapGPSQuickLookSheet::show(const std::vector<MissingGPSPhotoItem>& photos, const QString& path) {
  photos_ = photos;
  path_ = path;
  refresh();
  QDialog::show();
}

int MapGPSQuickLookSheet::index() const {
  for (size_t i = 0; i < photos_.size(); ++i) {
    if (photos_[i].id() == path_) return static_cast<int>(i);
  }
  return -1;
}

// Does not wrap: with 3 photos, step(1) from index 2 gives 3 and returns false, with no refresh or
// signal. A path not in the list counts as index 0, so step(1) goes to index 1. The signal comes
// last, so its receivers already read the new title and path.
bool MapGPSQuickLookSheet::step(int delta) {
  const int at = std::max(index(), 0) + delta;
  if (at < 0 || at >= static_cast<int>(photos_.size())) return false;
  path_ = photos_[size_t(at)].id();
  refresh();
  emit photoChanged(path_);
  return true;
}

QString MapGPSQuickLookSheet::titleText() const { return title_->text(); }

QString MapGPSQuickLookSheet::infoText() const { return info_->text(); }

QRectF MapGPSQuickLookSheet::stageRect() const { return QRectF(0, kHeaderHeight + 1, width(), height() - kHeaderHeight - 1); }

// These controls are in no layout and are placed by hand. The 36 pixel arrows sit 18 from the
// sides and are centred by half their height: at 820 × 600 the right one lands at x = 766, y =
// 313.
void MapGPSQuickLookSheet::placeStageControls() {
  const QRectF stage = stageRect();
  spinner_->move(int(stage.center().x() - spinner_->width() / 2.0), int(stage.center().y() - spinner_->height() / 2.0));
  prev_->move(int(stage.left() + 18), int(stage.center().y() - 18));
  next_->move(int(stage.right() - 18 - 36), int(stage.center().y() - 18));
}

void MapGPSQuickLookSheet::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  header_->setGeometry(0, 0, width(), kHeaderHeight);
  placeStageControls();
}

void MapGPSQuickLookSheet::refresh() {
  const int at = index();
  const MissingGPSPhotoItem* photo = at >= 0 ? &photos_[size_t(at)] : nullptr;
  title_->setText(photo ? photo->fileName : QString());
  const QString camera = photo && !photo->cameraModel.isEmpty() ? photo->cameraModel : QStringLiteral("原片预览");
  // Index 1 of 5 photos reads 2/5. An unknown path counts as the first, and an empty list reads
  // 1/1 instead of 1/0.
  info_->setText(QStringLiteral("%1  ·  %2  ·  第 %3/%4 张")
                     .arg(photo ? photo->captureTime : QString(), camera)
                     .arg(at >= 0 ? at + 1 : 1)
                     .arg(std::max<qsizetype>(1, qsizetype(photos_.size()))));
  const bool stepping = photos_.size() >= 2;
  prev_->setVisible(stepping);
  next_->setVisible(stepping);
  prev_->setEnabled(at > 0);
  // Uses the same fallback to index 0 as step(), so an arrow is enabled just when its step would
  // succeed.
  next_->setEnabled(std::max(at, 0) + 1 < static_cast<int>(photos_.size()));
  image_ = QImage();
  failed_ = false;
  spinner_->show();
  update();
  // If load 4 is still running when a step starts load 5, its token no longer matches; it returns
  // without touching the picture or hiding the spinner that now belongs to load 5.
  const quint64 token = ++loadToken_;
  QPointer<MapGPSQuickLookSheet> self(this);
  const QString path = path_;
  // The lambda captures nothing on purpose: parameters are copied into the coroutine's frame,
  // while captures would live in the lambda object, which is gone once refresh() returns.
  auto load = [](QPointer<MapGPSQuickLookSheet> self, quint64 token, QString path, QUrl service) -> QCoro::Task<> {
    QImage image = co_await GPSAssetThumbCache::loadCGImageAsync(path, kMaxSide, service);
    if (!self || token != self->loadToken_) co_return;
    self->image_ = std::move(image);
    // A picture that cannot be read says so rather than spinning for ever.
    self->failed_ = self->image_.isNull();
    self->spinner_->hide();
    self->update();
  };
  // Has to stay last: the task starts at once, and if it finished without suspending, the resets
  // above would wipe its result.
  load(self, token, path, service_);
}

void MapGPSQuickLookSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.fillRect(rect(), palette().color(QPalette::Window));
  // The divider under the header, then the dark stage.
  QColor line = DS::Color::hairline.current();
  // Multiplies the hairline's alpha by 4.5, so 0.1 becomes 0.45; the cap keeps a stronger hairline
  // within the valid range.
  line.setAlphaF(std::min(1.0f, line.alphaF() * 0.45f / 0.1f));
  p.fillRect(QRectF(0, kHeaderHeight, width(), 1), line);
  const QRectF stage = stageRect();
  p.fillRect(stage, QColor::fromRgbF(0, 0, 0, 0.92f));
  const QRectF room = stage.adjusted(16, 16, -16, -16);
  if (!image_.isNull()) {
    // Fits the picture inside the 16 pixel margin, enlarging small ones too. At 820 × 600 the room
    // is 788 × 505, so a 4000 × 3000 photo is drawn at about 673 × 505.
    const QSizeF size = QSizeF(image_.size()).scaled(room.size(), Qt::KeepAspectRatio);
    p.drawImage(QRectF(room.center().x() - size.width() / 2, room.center().y() - size.height() / 2, size.width(), size.height()),
                image_);
  } else if (failed_) {
    const QRectF mark(stage.center().x() - 16, stage.center().y() - 26, 32, 32);
    SymbolRegistry::paint(p, mark, QStringLiteral("photo.badge.exclamationmark"), QColor(255, 255, 255, 140));
    p.setFont(DS::Font::system(11.5, QFont::Medium));
    p.setPen(QColor(255, 255, 255, 150));
    p.drawText(QRectF(stage.left(), mark.bottom() + 8, stage.width(), 20), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("无法载入这张照片"));
  }
}
