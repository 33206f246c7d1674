/*
 * Builds a scrolling column with the histogram, the camera plaque, a card of capture details with
 * an optional RAW section, and a card with the file path. The constructor creates this frame once;
 * setContent then turns a stack into lists of rows and has fillRows write them into the cards. The
 * rows last shown are remembered, so unchanged lists leave the labels alone. Labels come from
 * label(), which records their tone for retone to apply again on a change of appearance, and
 * eventFilter paints the card backgrounds and the dividing line.
 */
#include "PreviewInspectorView.h"

#include "CameraSpecPlaqueView.h"
#include "GalleryWidgetStyle.h"
#include "PhotoRGBHistogramView.h"

#include "design/DSInk.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSSurface.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Stands in for an absent value; a value that is present but empty is shown as it is.
const QString kDash = QStringLiteral("—");

void clearLayout(QVBoxLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    // Deleting a layout item does not delete its widget, so the widget is scheduled for deletion
    // separately.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
}

}  // namespace

PreviewInspectorView::PreviewInspectorView(QWidget* parent) : QScrollArea(parent) {
  setFixedWidth(kWidth);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  setFocusPolicy(Qt::NoFocus);
  // The preview's canvas colour shows through.
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(14);

  histogram_ = new PhotoRGBHistogramView;
  plaque_ = new CameraSpecPlaqueView;
  column->addWidget(histogram_);
  column->addWidget(plaque_);

  captureCard_ = new QWidget;
  // The card is a plain QWidget; its background is painted in eventFilter.
  captureCard_->installEventFilter(this);
  auto* card = new QVBoxLayout(captureCard_);
  card->setContentsMargins(12, 12, 12, 12);
  card->setSpacing(11);
  // The rows have a layout of their own because fillRows compares its item count with the number
  // of rows and may empty it. Other widgets must stay out of it.
  captureRows_ = new QVBoxLayout;
  captureRows_->setSpacing(11);
  card->addLayout(captureRows_);
  rawSection_ = new QWidget;
  auto* raw = new QVBoxLayout(rawSection_);
  raw->setContentsMargins(0, 0, 0, 0);
  raw->setSpacing(11);
  auto* line = new QWidget;
  line->setFixedHeight(1);
  line->installEventFilter(this);
  // eventFilter tells the line from the cards by this object name.
  line->setObjectName(QStringLiteral("hairline"));
  raw->addWidget(line);
  auto* head = new QHBoxLayout;
  rawTitle_ = label(DS::Font::system(10, QFont::DemiBold), DS::Color::accent);
  rawLink_ = new QPushButton;
  rawLink_->setFlat(true);
  rawLink_->setFocusPolicy(Qt::NoFocus);
  rawLink_->setCursor(Qt::PointingHandCursor);
  rawLink_->setFont(DS::Font::system(10, QFont::DemiBold));
  // The button changes nothing here; the owner reacts and calls setContent with the new state.
  connect(rawLink_, &QPushButton::clicked, this, [this] {
    if (onToggleRaw) onToggleRaw();
  });
  head->addWidget(rawTitle_);
  head->addStretch(1);
  head->addWidget(rawLink_);
  raw->addLayout(head);
  rawRows_ = new QVBoxLayout;
  rawRows_->setSpacing(11);
  raw->addLayout(rawRows_);
  card->addWidget(rawSection_);
  column->addWidget(captureCard_);

  pathCard_ = new QWidget;
  pathCard_->installEventFilter(this);
  auto* pathColumn = new QVBoxLayout(pathCard_);
  pathColumn->setContentsMargins(12, 12, 12, 12);
  pathColumn->setSpacing(5);
  pathColumn->addWidget(label(DS::Font::system(10, QFont::DemiBold), DS::System::secondaryLabel));
  // The heading has to be the first item of this column, as it is fetched again by index 0.
  static_cast<QLabel*>(pathColumn->itemAt(0)->widget())->setText(QStringLiteral("文件路径"));
  path_ = label(DS::Font::system(9.5, QFont::Normal, DS::Font::Design::Monospaced), DS::System::secondaryLabel, true);
  path_->setWordWrap(true);
  pathColumn->addWidget(path_);
  column->addWidget(pathCard_);
  column->addStretch(1);
  // QScrollArea wants the content's layout in place before the widget is handed over.
  setWidget(content);
  connect(&Appearance::shared(), &Appearance::changed, this, &PreviewInspectorView::retone);
  // The labels got their colours when they were made; this first call styles the RAW button.
  retone();
}

// The tone is stored beside the label, so text created here follows later changes of appearance
// without further work by the caller.
QLabel* PreviewInspectorView::label(const QFont& font, const DynamicColor& tone, bool selectable) {
  auto* l = new QLabel;
  l->setFont(font);
  if (selectable) l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  l->setFocusPolicy(Qt::NoFocus);
  GalleryWidgetStyle::setTextColor(l, tone);
  // A label removed with its row drops out by itself; a signal on its end would also fire
  // while this view's members are already gone, as the view's children are deleted last.
  std::erase_if(tones_, [](const auto& entry) { return entry.first.isNull(); });
  tones_.emplace_back(l, tone);
  return l;
}

void PreviewInspectorView::retone() {
  for (auto& [l, tone] : tones_) {
    // The entry of a deleted label stays in the list until label() next runs, so it is skipped
    // here.
    if (l) GalleryWidgetStyle::setTextColor(l, tone);
  }
  DSInk::set(rawLink_, DS::Color::accent, QPalette::ButtonText);
  // The style sheet holds the colour as fixed text and has to be written again for each
  // appearance.
  rawLink_->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:%1;padding:0}")
                              .arg(GalleryWidgetStyle::rgba(DS::Color::accent.current())));
  update();
}

// The shown photo's own camera model comes before the stack's camera, and an empty text counts as
// missing in both.
QString PreviewInspectorView::cameraText(const GalleryStack& stack) {
  if (stack.displayPhoto.cameraModel && !stack.displayPhoto.cameraModel->isEmpty()) return *stack.displayPhoto.cameraModel;
  if (stack.camera && !stack.camera->isEmpty()) return *stack.camera;
  return QStringLiteral("未知设备");
}

// The duration, position and colour profile rows appear only when there is a value, so the count
// varies: a photo with a colour profile but no position gives 7 rows. A changed count makes
// fillRows build the cells again.
std::vector<PreviewInspectorView::Row> PreviewInspectorView::captureRows(const GalleryStack& stack, bool showingRaw,
                                                                        bool comparing, const PhotoExifSummary& exif) {
  const GalleryPhoto& photo = stack.displayPhoto;
  std::vector<Row> rows;
  if (photo.isVideo()) {
    rows.push_back({QStringLiteral("正在查看"), QStringLiteral("视频")});
    if (const std::optional<QString> duration = photo.durationText()) rows.push_back({QStringLiteral("时长"), *duration});
  } else {
    // Comparing wins over showingRaw; for a video both flags are ignored.
    rows.push_back({QStringLiteral("正在查看"), comparing    ? QStringLiteral("JPG ⇄ RAW 对比")
                                            : showingRaw ? QStringLiteral("RAW 原片")
                                                         : QStringLiteral("JPG 预览")});
  }
  rows.push_back({QStringLiteral("拍摄时间"), photo.captureText()});
  if (const std::optional<QString> position = photo.positionText()) rows.push_back({QStringLiteral("拍摄位置"), *position});
  rows.push_back({QStringLiteral("像素尺寸"), photo.pixelText()});
  rows.push_back({QStringLiteral("文件大小"), photo.fileSizeText()});
  if (exif.colorProfile) rows.push_back({QStringLiteral("色彩空间"), *exif.colorProfile});
  rows.push_back({QStringLiteral("来源"), stack.source.value_or(kDash)});
  rows.push_back({QStringLiteral("场景"), stack.category.value_or(kDash)});
  return rows;
}

std::vector<PreviewInspectorView::Row> PreviewInspectorView::rawRows(const GalleryStack& stack) {
  // An empty list also tells setContent to hide the RAW section.
  if (!stack.hasRaw || !stack.rawInfo) return {};
  return {{QStringLiteral("RAW 文件"), stack.rawInfo->fileName.value_or(kDash)},
          {QStringLiteral("RAW 格式"), stack.rawInfo->fileExt.value_or(QStringLiteral("RAW"))}};
}

void PreviewInspectorView::fillRows(QVBoxLayout* layout, const std::vector<Row>& rows) {
  // Stepping through stacks keeps the rows and changes their texts; only a change in their
  // number builds them again.
  if (layout->count() == int(rows.size())) {
    for (size_t i = 0; i < rows.size(); ++i) {
      QWidget* cell = layout->itemAt(int(i))->widget();
      // Children come back in the order in which they were added to the cell, so 0 is the name and
      // 1 the value. The two addWidget calls below must keep that order.
      const auto labels = cell->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
      labels[0]->setText(rows[i].label);
      labels[1]->setText(rows[i].value);
    }
    return;
  }
  clearLayout(layout);
  for (const Row& row : rows) {
    auto* cell = new QWidget;
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    QLabel* name = label(DS::Font::system(9.5, QFont::Medium), DS::System::secondaryLabel);
    name->setText(row.label);
    QLabel* value = label(DS::Font::system(11), DS::System::label, true);
    value->setText(row.value);
    value->setWordWrap(true);
    // A long value wraps to about three lines and is cut beyond that; a line height of 14 gives a
    // limit of 44.
    value->setMaximumHeight(int(3 * DS::Font::lineHeight(value->font())) + 2);
    column->addWidget(name);
    column->addWidget(value);
    layout->addWidget(cell);
  }
}

void PreviewInspectorView::setContent(const GalleryStack& stack, bool showingRaw, bool comparing,
                                      const PhotoExifSummary& exif, const QString& activeFilePath) {
  plaque_->setContent(cameraText(stack), exif);
  // Setting texts again would cost a new layout pass, so the rows are written only when they
  // differ from the shown ones.
  if (auto rows = captureRows(stack, showingRaw, comparing, exif); rows != shownRows_) {
    fillRows(captureRows_, rows);
    // The list is moved only after fillRows has read it.
    shownRows_ = std::move(rows);
  }
  const std::vector<Row> raw = rawRows(stack);
  // Visibility and the two texts below are set on each call, since showingRaw can change while the
  // RAW rows stay the same.
  rawSection_->setVisible(!raw.empty());
  rawTitle_->setText(showingRaw ? QStringLiteral("RAW 原片") : QStringLiteral("JPG + RAW"));
  // The link names the view it leads to, the opposite of the one being shown.
  rawLink_->setText(showingRaw ? QStringLiteral("返回 JPG") : QStringLiteral("查看 RAW"));
  // For a stack without RAW the list is empty, and fillRows then removes the old cells.
  if (raw != shownRawRows_) {
    fillRows(rawRows_, raw);
    shownRawRows_ = raw;
  }
  path_->setText(activeFilePath);
}

void PreviewInspectorView::setHistogram(const RGBHistogramData& data) { histogram_->setData(data); }


QString PreviewInspectorView::pathText() const { return path_->text(); }

bool PreviewInspectorView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint) {
    // The cast relies on paint events being delivered to widgets only.
    auto* w = static_cast<QWidget*>(watched);
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    if (w->objectName() == QStringLiteral("hairline")) {
      // Half a pixel is filled at the top of a widget 1 high, which makes a finer line than the
      // widget itself.
      p.fillRect(QRectF(0, 0, w->width(), 0.5), DS::Color::hairline.current());
    } else {
      DSSurface::card(12).paint(p, w->rect());
    }
    // Returning true keeps the widget's own paint handler from running. Its children get paint
    // events of their own and appear on top.
    return true;
  }
  // Everything else must reach QScrollArea, whose own filter follows size changes of the content
  // widget to keep the scroll bars right.
  return QScrollArea::eventFilter(watched, event);
}
