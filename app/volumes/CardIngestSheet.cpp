#include "volumes/CardIngestSheet.h"

#include "core/CrossModuleHandoffCoordinator.h"
#include "design/DS.h"
#include "design/DSDisabledReason.h"
#include "design/DSFocusRing.h"
#include "design/DSHairline.h"
#include "design/DSInk.h"
#include "design/DSPillButton.h"
#include "design/DSSwitch.h"
#include "design/NativeOpenPanelHelper.h"
#include "design/SymbolRegistry.h"
#include "design/ToneLabel.h"
#include "volumes/CardIngestPanelText.h"
#include "volumes/CardIngestStore.h"
#include "volumes/DrivePaint.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QToolButton>

namespace {

using CardIngestPanelText::Tone;

const DynamicColor& toneOf(Tone tone) {
  switch (tone) {
    case Tone::Secondary:
      return DS::System::secondaryLabel;
    case Tone::Warning:
      return DS::System::orange;
    case Tone::Error:
      return DS::Color::danger;
    case Tone::Success:
      return DS::Color::success;
    case Tone::Default:
      break;
  }
  return DS::System::label;
}


QLabel* label(const QString& text, const QFont& font, const DynamicColor& color, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  DSInk::set(l, color);
  return l;
}

QFont mono(qreal size) {
  QFont f = DS::Font::system(size, QFont::Normal, DS::Font::Design::Monospaced);
  return f;
}

void defaultChooseFolder(const QString& initial, const QString& title, std::function<void(std::optional<QString>)> done) {
  NativeOpenPanelHelper::present(
      [title](QFileDialog& panel) {
        panel.setFileMode(QFileDialog::Directory);
        panel.setOption(QFileDialog::ShowDirsOnly, true);
        panel.setLabelText(QFileDialog::Accept, title);
      },
      initial.isEmpty() ? std::nullopt : std::optional(initial), std::move(done));
}

}  // namespace

const QStringList& CardIngestSheet::templateWords() {
  static const QStringList words{QStringLiteral("yyyy_ymd"), QStringLiteral("yyyy_mm_ymd"), QStringLiteral("flat_ymd")};
  return words;
}

CardIngestSheet::CardIngestSheet(CardIngestStore& store, std::function<void()> close, ChooseFolder chooseFolder,
                                 QWidget* parent)
    : QWidget(parent),
      store_(store),
      close_(std::move(close)),
      chooseFolder_(chooseFolder ? std::move(chooseFolder) : ChooseFolder(defaultChooseFolder)) {
  setFixedSize(720, 560);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(14);

  auto* header = new QHBoxLayout;
  auto* icon = new QLabel(this);
  DSInk::follow(icon, [icon] {
    icon->setPixmap(SymbolRegistry::pixmap(QStringLiteral("sdcard"), 16, DrivePaint::color(DS::System::label), icon->devicePixelRatioF()));
  });
  header->addWidget(icon);
  header->addWidget(label(QStringLiteral("SD / CFexpress 储存卡双写入库"), DS::Font::system(16, QFont::DemiBold),
                          DS::System::label, this));
  header->addStretch(1);
  header->addWidget(label(QStringLiteral("只读源卡 · 哈希跳过 · 临时落盘校验后原子替换"), DS::Font::system(10.5),
                          DS::System::secondaryLabel, this));
  auto* closeButton = new QToolButton(this);
  closeButton->setAutoRaise(true);
  closeButton->setFocusPolicy(Qt::TabFocus);
  DSFocusRing::setShape(closeButton, DSFocusRing::kCapsule);
  closeButton->setIcon(QIcon(SymbolRegistry::pixmap(QStringLiteral("xmark.circle.fill"), 16,
                                                    DrivePaint::color(DS::System::secondaryLabel), devicePixelRatioF())));
  connect(closeButton, &QToolButton::clicked, this, [this] {
    if (close_) close_();
  });
  header->addWidget(closeButton);
  column->addLayout(header);
  column->addWidget(new DSHairline(this));

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* content = new QWidget;
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(12);
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  column->addWidget(scroll, 1);

  mediaRow_ = new QWidget(content);
  auto* media = new QHBoxLayout(mediaRow_);
  media->setContentsMargins(0, 0, 0, 0);
  media->setSpacing(6);
  media->addWidget(label(QStringLiteral("已挂载介质："), DS::Font::system(11, QFont::Medium),
                         DS::System::secondaryLabel, mediaRow_));
  // A row of pills that scrolls sideways, without scroll bars, when the cards outgrow it.
  mediaScroll_ = new QScrollArea(mediaRow_);
  mediaScroll_->setFrameShape(QFrame::NoFrame);
  mediaScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mediaScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mediaScroll_->setWidgetResizable(true);
  mediaScroll_->setFixedHeight(30);
  mediaScroll_->viewport()->setAutoFillBackground(false);
  auto* pills = new QWidget;
  pills->setAutoFillBackground(false);
  pillsLayout_ = new QHBoxLayout(pills);
  pillsLayout_->setContentsMargins(0, 0, 0, 0);
  pillsLayout_->setSpacing(6);
  pillsLayout_->addStretch(1);
  mediaScroll_->setWidget(pills);
  mediaScroll_->viewport()->installEventFilter(this);
  media->addWidget(mediaScroll_, 1);
  stack->addWidget(mediaRow_);

  const struct {
    const char* title;
    const char* placeholder;
  } rows[] = {{"源储存卡/文件夹", "选择 SD / CFexpress 卡路径"},
              {"主归档目录 (本地)", "必选：按 EXIF 日期归档目录"},
              {"双写备份盘 (可选)", "留空则单写主目录；填写即可双写校验"}};
  for (int row = 0; row < 3; ++row) {
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    auto* title = label(QString::fromUtf8(rows[row].title), DS::Font::system(11.5, QFont::Medium),
                        DS::System::label, content);
    title->setFixedWidth(116);
    line->addWidget(title);
    fields_[row] = new QLineEdit(content);
    fields_[row]->setFont(mono(11));
    fields_[row]->setPlaceholderText(QString::fromUtf8(rows[row].placeholder));
    line->addWidget(fields_[row], 1);
    choose_[row] = DSPillButton::secondary(QStringLiteral("选择…"), content, 24);
    line->addWidget(choose_[row]);
    connect(choose_[row], &QPushButton::clicked, this, [this, row] { chooseFor(row); });
    connect(fields_[row], &QLineEdit::textEdited, this, [this, row](const QString& text) {
      (row == 0 ? store_.sourcePath : row == 1 ? store_.primaryTarget : store_.backupTarget) = text;
      sync();
    });
    if (row == 2) {
      clear_ = DSPillButton::scroll(QStringLiteral("清除"), content, 24);
      line->addWidget(clear_);
      connect(clear_, &QPushButton::clicked, this, [this] {
        store_.backupTarget.clear();
        sync();
        store_.refreshPlan();
      });
    }
    stack->addLayout(line);
  }

  auto* options = new QHBoxLayout;
  options->setSpacing(16);
  options->addWidget(label(QStringLiteral("日期目录模板"), DS::Font::system(11.5), DS::System::label, content));
  template_ = new QComboBox(content);
  template_->setFont(DS::Font::system(11.5));
  template_->setMaximumWidth(280);
  template_->setFocusPolicy(Qt::TabFocus);
  template_->addItems({QStringLiteral("YYYY / YYYY-MM-DD"), QStringLiteral("YYYY / MM / YYYY-MM-DD"), QStringLiteral("YYYY-MM-DD")});
  connect(template_, &QComboBox::activated, this, [this](int index) { store_.templateWord = templateWords().value(index); });
  options->addWidget(template_);
  degrade_ = new DSSwitch(QStringLiteral("备份盘离线时允许先写主目录并降级告警"), content);
  degrade_->setFont(DS::Font::system(11.5));
  connect(degrade_, &DSSwitch::toggled, this, [this](bool on) { store_.allowOfflineBackupDegrade = on; });
  options->addWidget(degrade_);
  options->addStretch(1);
  stack->addLayout(options);

  auto* actions = new QHBoxLayout;
  plan_ = DSPillButton::secondary(QString(), content, 28);
  plan_->setSymbol(QStringLiteral("checklist"));
  stop_ = DSPillButton::secondary(QStringLiteral("安全停止"), content, 28);
  start_ = DSPillButton::primary(QStringLiteral("开始原子入库"), content, 28);
  resume_ = DSPillButton::secondary(QStringLiteral("断点继续 / 补传失败"), content, 28);
  for (DSPillButton* b : {plan_, stop_, start_, resume_}) actions->addWidget(b);
  actions->addStretch(1);
  connect(plan_, &QPushButton::clicked, this, [this] { store_.refreshPlan(); });
  connect(stop_, &QPushButton::clicked, this, [this] { store_.stopIngest(); });
  connect(start_, &QPushButton::clicked, this, [this] { store_.startIngest(); });
  connect(resume_, &QPushButton::clicked, this, [this] { store_.resumeIngest(); });
  stack->addLayout(actions);

  error_ = label({}, DS::Font::system(11, QFont::Medium), DS::Color::danger, content);
  error_->setWordWrap(true);
  stack->addWidget(error_);
  panels_ = new QWidget(content);
  panelsLayout_ = new QVBoxLayout(panels_);
  panelsLayout_->setContentsMargins(0, 0, 0, 0);
  panelsLayout_->setSpacing(12);
  stack->addWidget(panels_);
  stack->addStretch(1);

  connect(&store_, &CardIngestStore::changed, this, &CardIngestSheet::sync);
  sync();
}

bool CardIngestSheet::eventFilter(QObject* watched, QEvent* event) {
  // A row that only scrolls sideways takes the ordinary wheel sideways too.
  if (watched == mediaScroll_->viewport() && event->type() == QEvent::Wheel) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint delta = wheel->pixelDelta().isNull() ? wheel->angleDelta() / 2 : wheel->pixelDelta();
    QScrollBar* bar = mediaScroll_->horizontalScrollBar();
    bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void CardIngestSheet::chooseFor(int row) {
  QString& bound = row == 0 ? store_.sourcePath : row == 1 ? store_.primaryTarget : store_.backupTarget;
  const QString titles[] = {QStringLiteral("源储存卡/文件夹"), QStringLiteral("主归档目录 (本地)"), QStringLiteral("双写备份盘 (可选)")};
  QPointer<CardIngestSheet> self(this);
  CardIngestStore* store = &store_;
  chooseFolder_(bound, titles[row], [self, store, row](std::optional<QString> path) {
    if (!self || !path) return;
    (row == 0 ? store->sourcePath : row == 1 ? store->primaryTarget : store->backupTarget) = *path;
    self->sync();
    store->refreshPlan();
  });
}

void CardIngestSheet::sync() {
  const QString* texts[] = {&store_.sourcePath, &store_.primaryTarget, &store_.backupTarget};
  for (int row = 0; row < 3; ++row) {
    if (fields_[row]->text() != *texts[row]) fields_[row]->setText(*texts[row]);
  }
  clear_->setVisible(!store_.backupTarget.isEmpty());
  template_->setCurrentIndex(std::max<qsizetype>(0, templateWords().indexOf(store_.templateWord)));
  degrade_->setChecked(store_.allowOfflineBackupDegrade);

  plan_->setText(store_.isPlanning() ? QStringLiteral("正在预检哈希与容量…") : QStringLiteral("预检规划与容量"));
  DSDisabledReason::apply(*plan_, DSDisabledReason::first({
                                      {store_.isPlanning(), QStringLiteral("正在预检哈希与容量")},
                                      {store_.sourcePath.isEmpty(), QStringLiteral("先选择源储存卡或文件夹")},
                                      {store_.primaryTarget.isEmpty(), QStringLiteral("先选择主归档目录")},
                                  }));
  const QString word = store_.status() ? store_.status()->status : QString();
  const bool running = word == QLatin1String("running");
  stop_->setVisible(running);
  start_->setVisible(!running);
  const auto& plan = store_.plan();
  DSDisabledReason::apply(*start_, DSDisabledReason::first({
                                       {!plan, QStringLiteral("先点「预检规划与容量」核对要入库的文件和空间")},
                                       {plan && plan->totalFiles <= 0, QStringLiteral("来源里没有需要入库的文件")},
                                       {plan && !plan->primarySpaceOk, QStringLiteral("主归档目录空间不足，腾出空间后重新预检")},
                                   }));
  resume_->setVisible(!running && (word == QLatin1String("stopped") || word == QLatin1String("partial_warning") ||
                                   word == QLatin1String("failed")));
  error_->setVisible(store_.errorMessage().has_value());
  error_->setText(store_.errorMessage().value_or(QString()));
  rebuildPills();
  rebuildPanels();
}

void CardIngestSheet::rebuildPills() {
  for (DSPillButton* pill : pills_) delete pill;
  pills_.clear();
  const auto& cards = store_.detectedCards();
  mediaRow_->setVisible(!cards.empty());
  QWidget* row = mediaScroll_->widget();
  for (const DetectedCameraCard& card : cards) {
    QString text = card.name;
    if (card.hasDcim.value_or(false)) text += QStringLiteral(" (DCIM)");
    auto* pill = DSPillButton::scroll(text, row, 24, store_.sourcePath == card.mountPath);
    pill->setSymbol(card.isCameraCard.value_or(false) ? QStringLiteral("sdcard") : QStringLiteral("externaldrive"));
    const QString path = card.mountPath;
    connect(pill, &QPushButton::clicked, this, [this, path] {
      store_.sourcePath = path;
      sync();
      store_.refreshPlan();
    });
    // Before the closing stretch.
    pillsLayout_->insertWidget(pillsLayout_->count() - 1, pill);
    pills_.push_back(pill);
  }
}

void CardIngestSheet::rebuildPanels() {
  while (QLayoutItem* item = panelsLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  auto panel = [this](int spacing) {
    auto* frame = new QFrame(panels_);
    frame->setObjectName(QStringLiteral("ingestPanel"));
    DSInk::styleSheet(frame, [] {
      return QStringLiteral("#ingestPanel { background: %1; border-radius: 10px; }")
          .arg(DSInk::css(DrivePaint::color(DS::Color::subtleFill)));
    });
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(spacing);
    panelsLayout_->addWidget(frame);
    return std::make_pair(frame, layout);
  };
  if (const auto& plan = store_.plan()) {
    auto [frame, layout] = panel(6);
    bool first = true;
    for (const auto& line : CardIngestPanelText::planLines(*plan)) {
      layout->addWidget(label(line.text, first ? DS::Font::system(11.5, QFont::DemiBold) : mono(10.5), toneOf(line.tone), frame));
      first = false;
    }
  }
  const auto& status = store_.status();
  if (!status || status->idle) return;
  const CardIngestPanelText::StatusPanel text = CardIngestPanelText::statusPanel(*status);
  auto [frame, layout] = panel(8);
  auto* header = new QHBoxLayout;
  header->addWidget(label(text.header, DS::Font::system(12, QFont::DemiBold), DS::System::label, frame));
  header->addStretch(1);
  if (text.badge) header->addWidget(label(text.badge->text, DS::Font::system(10.5, QFont::Bold), toneOf(text.badge->tone), frame));
  layout->addLayout(header);
  if (text.outcome) {
    auto* outcome = label(text.outcome->text, DS::Font::system(11, QFont::Medium), toneOf(text.outcome->tone), frame);
    outcome->setWordWrap(true);
    layout->addWidget(outcome);
  }
  for (const auto& line : text.lines) layout->addWidget(label(line.text, mono(10.5), toneOf(line.tone), frame));
  if (text.indexed) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(label(text.indexed->text, DS::Font::system(10.5, QFont::Medium), toneOf(text.indexed->tone), frame));
    for (const auto& offer : text.handoffs) {
      auto* button = DSPillButton::scroll(offer.text, frame, 22);
      connect(button, &QPushButton::clicked, this, [this, offer] {
        CrossModuleHandoffCoordinator::shared().dispatch(HandoffSource::gallerySelection, offer.target, offer.label,
                                                         offer.paths);
        if (close_) close_();
      });
      row->addWidget(button);
    }
    row->addStretch(1);
    layout->addLayout(row);
  }
  // One line each, cut where a long path or error would widen the panel; the tooltip has it all.
  for (const auto& line : text.failures) {
    auto* l = new ToneLabel(line.text, mono(10), toneOf(line.tone), frame);
    l->setTextFormat(Qt::PlainText);
    l->setElideMode(Qt::ElideRight);
    l->setToolTip(line.text);
    layout->addWidget(l);
  }
}

QStringList CardIngestSheet::panelTexts() const {
  QStringList texts;
  for (const QLabel* l : panels_->findChildren<QLabel*>()) texts << l->text();
  for (const QPushButton* b : panels_->findChildren<QPushButton*>()) texts << b->text();
  return texts;
}
