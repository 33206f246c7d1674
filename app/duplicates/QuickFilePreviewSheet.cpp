/*
 * Builds a dialog with a title row over a dark image area and fetches the image in a coroutine
 * that the constructor starts last. The image area refers to the dialog's own image_, so load()
 * only assigns that field and asks for a repaint. The spinner is a child of the image area,
 * centred by its resizeEvent and hidden once an image has come.
 */
#include "QuickFilePreviewSheet.h"

#include "DuplicateTextLabel.h"
#include "DuplicatesSpinner.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSPillButton.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The dark ground with the image fitted inside a 16-pixel margin.
class ImageArea : public QWidget {
 public:
  explicit ImageArea(const QImage& image, QWidget* parent) : QWidget(parent), image_(image) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), QColor::fromRgbF(0.055f, 0.055f, 0.062f));
    if (image_.isNull()) return;
    const QRectF room = QRectF(rect()).adjusted(16, 16, -16, -16);
    // Fitted by the tighter side, up as well as down. At the opening size of 1000 × 700 the room
    // is 968 × 618, so a 4000 × 3000 image is drawn 824 × 618, centred with ground left at its
    // sides.
    const QSizeF fitted = QSizeF(image_.size()).scaled(room.size(), Qt::KeepAspectRatio);
    p.drawImage(QRectF(room.center().x() - fitted.width() / 2, room.center().y() - fitted.height() / 2, fitted.width(),
                       fitted.height()),
                image_);
  }
  // The spinner stands in the middle.
  void resizeEvent(QResizeEvent*) override {
    // Runs only on a resize, so a child added later would keep its first place until the next one.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      child->move((width() - child->width()) / 2, (height() - child->height()) / 2);
    }
  }

 private:
  // A reference to the caller's field, not a copy: it is still null when the area is made, and an
  // image assigned later shows at the next paint.
  const QImage& image_;
};

// The title bar on the canvas colour.
class TitleBar : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), DS::Color::canvas.resolve(Appearance::shared().isDark()));
  }
};

}  // namespace

QuickFilePreviewSheet::QuickFilePreviewSheet(const QString& title, const QString& subtitle, const QString& filePath,
                                             const QUrl& imageURL, std::function<void()> onReveal, QWidget* parent)
    : QDialog(parent), filePath_(filePath) {
  setWindowTitle(title);
  setMinimumSize(kMinimumSize);
  resize(kMinimumSize.width() + 180, kMinimumSize.height() + 120);

  auto* bar = new TitleBar(this);
  bar->setFixedHeight(50);
  // One line each, cut short: a long name or place never widens the sheet.
  auto* titleLabel = new DuplicateTextLabel(DS::Font::system(13.5, QFont::DemiBold), DS::System::label, Qt::ElideRight);
  titleLabel->setObjectName(QStringLiteral("preview.title"));
  titleLabel->setText(title);
  titleLabel->setAccessibleName(title);
  auto* subtitleLabel = new DuplicateTextLabel(DS::Font::system(10.5), DS::System::secondaryLabel, Qt::ElideRight);
  subtitleLabel->setObjectName(QStringLiteral("preview.subtitle"));
  subtitleLabel->setText(subtitle);
  subtitleLabel->setAccessibleName(subtitle);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(titleLabel);
  texts->addWidget(subtitleLabel);
  reveal_ = DSPillButton::secondary(QStringLiteral("在文件管理器"), nullptr, 27);
  reveal_->setSymbol(QStringLiteral("folder"));
  close_ = DSPillButton::secondary(QString(), nullptr, 27);
  close_->setSymbol(QStringLiteral("xmark"));
  close_->setAccessibleName(QStringLiteral("关闭"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(16, 0, 16, 0);
  row->setSpacing(8);
  row->addLayout(texts, 1);
  row->addWidget(reveal_);
  row->addWidget(close_);

  imageArea_ = new ImageArea(image_, this);
  spinner_ = new DuplicatesSpinner(DynamicColor::fixed(Qt::white), 22, imageArea_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(bar);
  column->addWidget(imageArea_, 1);

  connect(reveal_, &QPushButton::clicked, this, [onReveal = std::move(onReveal)] {
    if (onReveal) onReveal();
  });
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  // Last, because the coroutine runs at once up to its first wait: if the image were ready by
  // then, it would already use spinner_ and imageArea_.
  if (!imageURL.isEmpty()) load(imageURL);
}

// The URL is taken by value, so the coroutine keeps its own copy after the caller's reference has
// gone.
QCoro::Task<> QuickFilePreviewSheet::load(QUrl url) {
  // The dialog can be destroyed during the wait; members may be touched afterwards only if this
  // pointer still holds.
  QPointer<QuickFilePreviewSheet> self(this);
  const QImage image = co_await ThumbnailLoader::shared().image(url);
  if (!self || image.isNull()) co_return;  // no image: the spinner stays
  image_ = image;
  spinner_->hide();
  imageArea_->update();
}
