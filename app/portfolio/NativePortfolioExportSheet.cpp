#include "portfolio/NativePortfolioExportSheet.h"

#include "design/Appearance.h"
#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSClampedLabel.h"
#include "design/DSHairline.h"
#include "design/DSPillButton.h"
#include "design/DSSegmentedControl.h"
#include "design/DSSymbolView.h"
#include "design/ToneLabel.h"
#include "platform/FileManager.h"
#include "portfolio/PortfolioExportForm.h"
#include "portfolio/PortfolioExportStore.h"
#include "portfoliobook/PortfolioExportRun.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace {

QLabel* text(const QString& content, qreal size, QFont::Weight weight = QFont::Normal,
             const DynamicColor& tone = DS::System::label) {
  return new ToneLabel(content, DS::Font::system(size, weight), tone);
}

// The header's and the footer's bar: the translucent bar surface.
class Bar : public QWidget {
 public:
  Bar() { connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), DS::Color::barSurface.current());
  }
};

// A rounded card: a fill and, when given, a 1-pt stroke inside it.
class Card : public QWidget {
 public:
  Card(std::function<QColor()> fill, std::function<QColor()> stroke, qreal radius)
      : fill_(std::move(fill)), stroke_(std::move(stroke)), radius_(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fill_());
    p.setPen(stroke_ ? QPen(stroke_(), 1) : Qt::NoPen);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
  }

 private:
  std::function<QColor()> fill_;
  std::function<QColor()> stroke_;
  qreal radius_;
};

DSPillButton* pill(DSPillButton::Kind kind, const QString& title, qreal height) {
  return kind == DSPillButton::Kind::Primary ? DSPillButton::primary(title, nullptr, height)
                                             : DSPillButton::secondary(title, nullptr, height);
}

QString homeRelative(const QString& path) {
  const QString home = QDir::homePath();
  return path.startsWith(home + u'/') ? u'~' + path.mid(home.size()) : path;
}

}  // namespace

NativePortfolioExportSheet::NativePortfolioExportSheet(HandoffToken token, QUrl baseUrl, PortfolioExportStore& store,
                                                       std::function<void()> onClose, QWidget* parent)
    : QWidget(parent),
      form_(new PortfolioExportForm(std::move(token), std::move(baseUrl), store, this)),
      store_(store),
      onClose_(std::move(onClose)) {
  setFixedSize(660, 590);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader());
  column->addWidget(new DSHairline);

  auto* content = new QWidget;
  auto* inner = new QVBoxLayout(content);
  inner->setContentsMargins(18, 18, 18, 18);
  inner->setSpacing(14);
  inner->addWidget(buildScopeCard());
  errorLabel_ = text(QString(), 12, QFont::Normal, DS::Color::danger);
  errorLabel_->setWordWrap(true);
  inner->addWidget(errorLabel_);
  emptyLabel_ = text(QStringLiteral("当前选中范围中没有可用于画册排版的本地静态摄影图片（视频/离线/系统相册内部文件已自动排除）。"),
                     12, QFont::Normal, DS::System::secondaryLabel);
  emptyLabel_->setWordWrap(true);
  inner->addWidget(emptyLabel_);
  inner->addWidget(buildFormCard());
  inner->addWidget(buildProgressPanel());
  inner->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  column->addWidget(scroll, 1);
  column->addWidget(new DSHairline);
  column->addWidget(buildFooter());

  connect(form_, &PortfolioExportForm::changed, this, &NativePortfolioExportSheet::refresh);
  connect(&store_, &PortfolioExportStore::changed, this, &NativePortfolioExportSheet::refresh);
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
  refresh();
}

QWidget* NativePortfolioExportSheet::buildHeader() {
  auto* bar = new Bar;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(18, 12, 18, 12);
  row->setSpacing(10);
  row->addWidget(new DSSymbolView(QStringLiteral("book.closed.fill"), 16, DS::Color::accent));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(text(QStringLiteral("制作与导出精选画册"), 14, QFont::DemiBold));
  titles->addWidget(text(QStringLiteral("生成印刷级 PDF 与本地 HTML 浏览画册 · 输出至 ") + homeRelative(store_.root()), 11,
                         QFont::Normal, DS::System::secondaryLabel));
  row->addLayout(titles, 1);
  return bar;
}

QWidget* NativePortfolioExportSheet::buildScopeCard() {
  auto* card = new Card([] { return DS::Color::accentAmbient.current(); }, [] { return DS::Color::accentBorder.current(); },
                        10);
  auto* lead = new QHBoxLayout(card);
  lead->setContentsMargins(12, 12, 12, 12);
  lead->setSpacing(10);
  lead->addWidget(new DSSymbolView(QStringLiteral("photo.stack"), 15, DS::Color::accent), 0, Qt::AlignVCenter);
  auto* column = new QVBoxLayout;
  column->setSpacing(3);
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  const HandoffToken& token = form_->token();
  sourceLine_ = text(QStringLiteral("来自 %1 · %2 张").arg(token.originTitle()).arg(token.inputCount),
                     12.5, QFont::DemiBold);
  row->addWidget(sourceLine_);
  // While the set resolves: a mini spinner; then the count that went into the book.
  resolving_ = new DSActivitySpinner(12, DS::System::secondaryLabel.current());
  resolving_->setAccessibleName(QStringLiteral("正在读取"));
  row->addWidget(resolving_);
  countLine_ = text(QString(), 11.5, QFont::Normal, DS::System::secondaryLabel);
  row->addWidget(countLine_);
  row->addStretch(1);
  column->addLayout(row);
  excludedLine_ = text(QString(), 11, QFont::Normal, DS::System::secondaryLabel);
  excludedLine_->setWordWrap(true);
  column->addWidget(excludedLine_);
  lead->addLayout(column, 1);
  return card;
}

QWidget* NativePortfolioExportSheet::buildFormCard() {
  formCard_ = new Card([] { return DS::Color::cardFill.current(); }, [] { return DS::Color::hairline.current(); }, 12);
  auto* grid = new QGridLayout(formCard_);
  grid->setContentsMargins(14, 14, 14, 14);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(10);
  int row = 0;
  auto addRow = [&](const QString& label, QWidget* control) {
    QLabel* l = text(label, 12, QFont::Normal, DS::System::secondaryLabel);
    l->setFixedWidth(72);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(l, row, 0);
    grid->addWidget(control, row, 1);
    ++row;
  };
  auto field = [](const QString& placeholder, const QString& value, std::function<void(const QString&)> write) {
    auto* f = new QLineEdit(value);
    f->setPlaceholderText(placeholder);
    QObject::connect(f, &QLineEdit::textEdited, f, std::move(write));
    return f;
  };
  PortfolioExportForm* form = form_;
  titleField_ = field(QStringLiteral("画册书名"), form->title, [form](const QString& s) { form->title = s; });
  addRow(QStringLiteral("书名"), titleField_);
  subtitleField_ = field(QStringLiteral("副标题（可选）"), form->subtitle, [form](const QString& s) { form->subtitle = s; });
  addRow(QStringLiteral("副标题"), subtitleField_);
  auto* people = new QWidget;
  auto* peopleRow = new QHBoxLayout(people);
  peopleRow->setContentsMargins(0, 0, 0, 0);
  peopleRow->setSpacing(8);
  authorField_ = field(QStringLiteral("摄影作者"), form->author, [form](const QString& s) { form->author = s; });
  placeField_ = field(QStringLiteral("拍摄地点（可选）"), form->place, [form](const QString& s) { form->place = s; });
  peopleRow->addWidget(authorField_);
  peopleRow->addWidget(placeField_);
  addRow(QStringLiteral("作者 / 地点"), people);

  trimPicker_ = new QComboBox;
  for (PortfolioTrimPreset preset : {PortfolioTrimPreset::folio, PortfolioTrimPreset::square, PortfolioTrimPreset::landscape})
    trimPicker_->addItem(PortfolioTrimPresets::title(preset), static_cast<int>(preset));
  connect(trimPicker_, &QComboBox::currentIndexChanged, this,
          [this](int) { form_->trimPreset = static_cast<PortfolioTrimPreset>(trimPicker_->currentData().toInt()); });
  addRow(QStringLiteral("开本尺寸"), trimPicker_);

  QVariantList directions;
  for (LayoutDirection d : {LayoutDirection::whitespace, LayoutDirection::cinematic, LayoutDirection::editorial})
    directions << rawValue(d);
  directionControl_ = new DSSegmentedControl(directions, [](const QVariant& v) {
    return displayName(fromRawValue<LayoutDirection>(v.toString()).value_or(LayoutDirection::whitespace));
  });
  directionControl_->setControlHeight(26);
  directionControl_->setEqualWidth(true);
  directionControl_->setAccessibilityLabel(QStringLiteral("排版风格"));
  directionControl_->setSelection(rawValue(form->direction));
  connect(directionControl_, &DSSegmentedControl::selectionChanged, this, [this](const QVariant& v) {
    form_->direction = fromRawValue<LayoutDirection>(v.toString()).value_or(LayoutDirection::whitespace);
  });
  addRow(QStringLiteral("排版风格"), directionControl_);

  // The section dividers (and the frame direction's plates that leave the page around their
  // photo) carry a background derived from their photo, in this style and strength.
  auto* background = new QWidget;
  auto* backgroundRow = new QHBoxLayout(background);
  backgroundRow->setContentsMargins(0, 0, 0, 0);
  backgroundRow->setSpacing(10);
  backgroundPicker_ = new QComboBox;
  backgroundPicker_->addItem(QStringLiteral("大色场"), rawValue(BackgroundMode::colorField));
  backgroundPicker_->addItem(QStringLiteral("边缘延展"), rawValue(BackgroundMode::edgeExtension));
  backgroundPicker_->addItem(QStringLiteral("质感纸纹"), rawValue(BackgroundMode::textureField));
  backgroundPicker_->setCurrentIndex(backgroundPicker_->findData(rawValue(form->backgroundMode)));
  connect(backgroundPicker_, &QComboBox::currentIndexChanged, this, [this](int) {
    form_->backgroundMode =
        fromRawValue<BackgroundMode>(backgroundPicker_->currentData().toString()).value_or(BackgroundMode::colorField);
  });
  backgroundRow->addWidget(backgroundPicker_);
  // The strength in thousandths, from 0.15 to 1.0.
  intensitySlider_ = new QSlider(Qt::Horizontal);
  intensitySlider_->setRange(150, 1000);
  intensitySlider_->setFixedWidth(130);
  intensitySlider_->setAccessibleName(QStringLiteral("背景强度"));
  intensitySlider_->setValue(static_cast<int>(std::lround(form->backgroundIntensity * 1000)));
  connect(intensitySlider_, &QSlider::valueChanged, this,
          [this](int value) { form_->backgroundIntensity = value / 1000.0; });
  backgroundRow->addWidget(intensitySlider_);
  backgroundRow->addStretch(1);
  addRow(QStringLiteral("背景衍生"), background);

  coverPicker_ = new QComboBox;
  connect(coverPicker_, &QComboBox::activated, this,
          [this](int) { form_->coverWorkID = coverPicker_->currentData().toString(); });
  addRow(QStringLiteral("封面主图"), coverPicker_);
  return formCard_;
}

QWidget* NativePortfolioExportSheet::buildProgressPanel() {
  auto* holder = new QWidget;
  auto* stack = new QVBoxLayout(holder);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);

  runningPanel_ = new Card([] { return DS::Color::subtleFill.current(); }, {}, 10);
  auto* running = new QVBoxLayout(runningPanel_);
  running->setContentsMargins(12, 12, 12, 12);
  running->setSpacing(6);
  auto* barRow = new QHBoxLayout;
  progressBar_ = new QProgressBar;
  progressBar_->setRange(0, 1000);
  progressBar_->setTextVisible(false);
  progressBar_->setFixedHeight(6);
  barRow->addWidget(progressBar_, 1);
  auto* stop = pill(DSPillButton::Kind::Secondary, QStringLiteral("停止导出"), 24);
  connect(stop, &QPushButton::clicked, this, [this] { store_.cancel(); });
  barRow->addWidget(stop);
  running->addLayout(barRow);
  statusLabel_ = text(QString(), 11.5, QFont::Normal, DS::System::secondaryLabel);
  running->addWidget(statusLabel_);
  stack->addWidget(runningPanel_);

  donePanel_ = new Card([] { return ColorMix::withAlpha(DS::Color::success.current(), 0.08); }, {}, 10);
  auto* done = new QHBoxLayout(donePanel_);
  done->setContentsMargins(12, 12, 12, 12);
  done->setSpacing(10);
  done->addWidget(new DSSymbolView(QStringLiteral("checkmark.circle.fill"), 16, DS::Color::success), 0, Qt::AlignVCenter);
  auto* doneText = new QVBoxLayout;
  doneText->setSpacing(2);
  doneText->addWidget(text(QStringLiteral("画册导出完成"), 12.5, QFont::DemiBold));
  donePath_ = new DSClampedLabel(QString(), DS::Font::system(10.5), DS::System::secondaryLabel, 1);
  donePath_->setElideMode(Qt::ElideMiddle);
  doneText->addWidget(donePath_);
  doneNote_ = text(QString(), 10.5, QFont::Normal, DS::Color::danger);
  doneNote_->setWordWrap(true);
  doneNote_->hide();
  doneText->addWidget(doneNote_);
  done->addLayout(doneText, 1);
  auto* reveal = pill(DSPillButton::Kind::Secondary, QStringLiteral("打开目录"), 25);
  connect(reveal, &QPushButton::clicked, this, [this] {
    if (store_.outputPath().isEmpty()) return;
    doneNote_->hide();
    FileManager::reveal({store_.outputPath()}, this, [this](const QString& failure) {
      doneNote_->setText(failure);
      doneNote_->show();
    });
  });
  done->addWidget(reveal);
  openPdf_ = pill(DSPillButton::Kind::Primary, QStringLiteral("打开 PDF"), 25);
  connect(openPdf_, &QPushButton::clicked, this, [this] {
    const QString pdf = QDir(store_.outputPath()).filePath(QStringLiteral("book.pdf"));
    if (QFileInfo(pdf).isFile() && !QDesktopServices::openUrl(QUrl::fromLocalFile(pdf))) {
      doneNote_->setText(QStringLiteral("没有可以打开 PDF 的应用。"));
      doneNote_->show();
    }
  });
  done->addWidget(openPdf_);
  stack->addWidget(donePanel_);

  failedPanel_ = new Card([] { return ColorMix::withAlpha(DS::Color::danger.current(), 0.08); }, {}, 10);
  auto* failed = new QHBoxLayout(failedPanel_);
  failed->setContentsMargins(12, 12, 12, 12);
  failed->setSpacing(8);
  failed->addWidget(new DSSymbolView(QStringLiteral("exclamationmark.triangle.fill"), 15, DS::Color::danger), 0,
                    Qt::AlignVCenter);
  failedMessage_ = text(QString(), 12);
  failedMessage_->setWordWrap(true);
  failed->addWidget(failedMessage_, 1);
  stack->addWidget(failedPanel_);
  return holder;
}

QWidget* NativePortfolioExportSheet::buildFooter() {
  auto* bar = new Bar;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(18, 12, 18, 12);
  row->addWidget(text(QStringLiteral("本页面仅确认参数，需手动点击导出"), 11, QFont::Normal, DS::System::secondaryLabel));
  row->addStretch(1);
  closeButton_ = pill(DSPillButton::Kind::Secondary, QStringLiteral("关闭"), 28);
  connect(closeButton_, &QPushButton::clicked, this, [this] {
    if (onClose_) onClose_();
  });
  row->addWidget(closeButton_);
  auto* exportPill = pill(DSPillButton::Kind::Primary, QStringLiteral("生成并导出画册"), 28);
  exportPill->setSymbol(QStringLiteral("square.and.arrow.up"));
  exportButton_ = exportPill;
  connect(exportButton_, &QPushButton::clicked, this, [this] { form_->startExport(); });
  row->addWidget(exportButton_);
  return bar;
}

QString NativePortfolioExportSheet::statusDescription() const {
  const ExportStatus& s = store_.status();
  switch (s.phase) {
    case ExportStatus::Phase::rendering:
      return QStringLiteral("正在渲染印刷页面 %1/%2…").arg(s.page).arg(s.pages);
    case ExportStatus::Phase::preparing:
      if (s.pages > 0) return QStringLiteral("正在由照片引擎解码 RAW / HEIF 照片 %1/%2…").arg(s.page).arg(s.pages);
      return QStringLiteral("正在分析配色与排版版式…");
    case ExportStatus::Phase::writing: return QStringLiteral("正在写入 PDF / HTML 文件…");
    default: return {};
  }
}

void NativePortfolioExportSheet::resolve() {
  resolveStarted_ = true;
  form_->resolveWorks();
}

void NativePortfolioExportSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The window that holds the sheet: Esc and its title bar's close wait while an export runs.
  if (QWidget* holder = window(); holder != this && holder != guarded_) {
    if (guarded_) guarded_->removeEventFilter(this);
    guarded_ = holder;
    holder->installEventFilter(this);
  }
  if (!resolveStarted_) resolve();
}

bool NativePortfolioExportSheet::blocksDismissal(QEvent* event) const {
  if (!store_.isActive()) return false;
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    return key->key() == Qt::Key_Escape;
  }
  // The window manager's close; a close the program asks for (its own close button, quitting)
  // goes through.
  return event->type() == QEvent::Close && event->spontaneous();
}

bool NativePortfolioExportSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == guarded_ && blocksDismissal(event)) {
    event->ignore();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void NativePortfolioExportSheet::refresh() {
  const PortfolioExportForm& f = *form_;
  const bool hasWorks = !f.works().empty();
  resolving_->setVisible(f.isResolving());
  countLine_->setVisible(!f.isResolving());
  countLine_->setText(QStringLiteral("（%1 张入选画册）").arg(f.works().size()));
  excludedLine_->setText(f.excludedSummary());
  excludedLine_->setVisible(!f.excludedSummary().isEmpty());
  errorLabel_->setText(f.resolveError());
  errorLabel_->setVisible(f.hasResolveError());
  formCard_->setVisible(!f.hasResolveError() && hasWorks);
  emptyLabel_->setVisible(!f.hasResolveError() && !hasWorks && !f.isResolving());
  if (placeField_->text() != f.place) placeField_->setText(f.place);
  if (coverPicker_->count() != static_cast<int>(f.works().size())) {
    coverPicker_->clear();
    for (const PortfolioWork& w : f.works()) coverPicker_->addItem(QStringLiteral("%1. %2").arg(w.order + 1).arg(w.title), w.id);
    const int at = coverPicker_->findData(f.coverWorkID);
    coverPicker_->setCurrentIndex(at < 0 ? 0 : at);
  }

  const ExportStatus& s = store_.status();
  const bool showPanels = !f.hasResolveError() && hasWorks;
  runningPanel_->setVisible(showPanels && s.isActive());
  progressBar_->setValue(static_cast<int>(s.progress * 1000));
  statusLabel_->setText(statusDescription());
  donePanel_->setVisible(showPanels && s.phase == ExportStatus::Phase::done);
  donePath_->setText(s.folder);
  openPdf_->setVisible(QFileInfo(QDir(s.folder).filePath(QStringLiteral("book.pdf"))).isFile());
  failedPanel_->setVisible(showPanels && s.phase == ExportStatus::Phase::failed);
  failedMessage_->setText(s.message);
  closeButton_->setText(s.isActive() ? QStringLiteral("关闭窗口（后台继续）") : QStringLiteral("关闭"));
  closeButton_->updateGeometry();
  exportButton_->setEnabled(hasWorks && !f.isResolving() && !s.isActive());
}

void NativePortfolioExportSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), DS::Color::canvas.current());
}
