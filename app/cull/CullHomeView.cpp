#include "CullHomeView.h"

#include "CullFolderPreviewSheet.h"
#include "CullHeroFolderDropView.h"
#include "CullSessionCard.h"
#include "CullSuggestedFolderCard.h"
#include "NativeCullStore.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSSpringValue.h"
#include "design/DSActivitySpinner.h"
#include "design/DSBorderBeamOverlay.h"
#include "design/DSHairline.h"
#include "design/DSPillButton.h"
#include "design/DSSurface.h"
#include "design/NativeOpenPanelHelper.h"
#include "design/NativePageHeader.h"
#include "design/NativeSectionHeader.h"
#include "design/SymbolRegistry.h"
#include "gallery/GalleryHoverMagnificationEffect.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  return l;
}

// A widget that draws a design-system surface behind its children.
class Surface : public QWidget {
 public:
  Surface(DSSurface surface, QWidget* parent) : QWidget(parent), surface_(surface) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    surface_.paint(p, QRectF(rect()).marginsRemoved(surface_.shadowMargins()));
  }

 private:
  DSSurface surface_;
};

// A row of cards that lift toward the pointer: the card under it most, its neighbours a little.
class HoverStrip : public QWidget {
 public:
  explicit HoverStrip(QWidget* parent)
      : QWidget(parent), motion_(new DSSpringValue(DSAnimation::spring(0.28, 0.78), [this] { apply(); }, this, 1)) {}

  // The look each card is drawn with now (it springs towards the hover's).
  CullHomeView::HoverLook shownLook(int index) const { return shown_.at(size_t(index)); }
  bool isMoving() const { return motion_->isAnimating(); }

  void add(QWidget* card) {
    card->setParent(this);
    cards_.push_back(card);
    const int index = int(cards_.size()) - 1;
    const auto hover = [this, index](bool on) {
      if (on) {
        hovered_ = index;
      } else if (hovered_ == index) {
        hovered_.reset();
      }
      place(true);
    };
    if (auto* s = qobject_cast<CullSessionCard*>(card)) connect(s, &CullSessionCard::hoverChanged, this, hover);
    if (auto* f = qobject_cast<CullSuggestedFolderCard*>(card)) {
      connect(f, &CullSuggestedFolderCard::hoverChanged, this, hover);
    }
    place(false);
  }

  // Sets every card's target look for the hover now; the cards spring there when animated.
  void place(bool animated) {
    from_ = shown_;
    to_.clear();
    std::vector<std::pair<int, QWidget*>> order;
    for (size_t i = 0; i < cards_.size(); ++i) {
      const CullHomeView::HoverLook look = CullHomeView::hoverLook(int(i), hovered_);
      to_.push_back(look);
      if (from_.size() <= i) from_.push_back(look);
      if (auto* s = qobject_cast<CullSessionCard*>(cards_[i])) s->setHovered(hovered_ == int(i));
      order.emplace_back(look.order, cards_[i]);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& entry : order) entry.second->raise();
    motion_->setTarget(0, false);
    motion_->setTarget(1, animated && isVisible() && !Appearance::shared().reduceMotion());
  }

 private:
  void apply() {
    const qreal t = motion_->value();
    shown_.resize(to_.size());
    int x = 6;
    int height = 0;
    for (size_t i = 0; i < cards_.size() && i < to_.size(); ++i) {
      CullHomeView::HoverLook look = to_[i];
      look.scale = from_[i].scale + (to_[i].scale - from_[i].scale) * t;
      look.lift = from_[i].lift + (to_[i].lift - from_[i].lift) * t;
      shown_[i] = look;
      QWidget* card = cards_[i];
      card->move(x, 10 + 5 - int(std::round(look.lift)));
      // Painted at its hover scale about its centre; the lift is the card's own move above.
      auto* scaled = qobject_cast<GalleryHoverMagnificationEffect*>(card->graphicsEffect());
      if (!scaled) {
        scaled = new GalleryHoverMagnificationEffect(card);
        card->setGraphicsEffect(scaled);
      }
      scaled->setMagnification({.scale = look.scale});
      x += card->width() + 14;
      height = std::max(height, card->height());
    }
    setFixedSize(x - 14 + 6, height + 20 + 5);
  }

  std::vector<QWidget*> cards_;
  std::optional<int> hovered_;
  std::vector<CullHomeView::HoverLook> from_, to_, shown_;
  DSSpringValue* motion_;
};

struct WorkflowStep {
  const char* number;
  const char* title;
  const char* symbol;
  const char* text;
};

}  // namespace

CullHomeView::CullHomeView(NativeCullStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("cull.home"));
  setAutoFillBackground(true);

  auto* header = new NativePageHeader(QStringLiteral("photo.stack"), QStringLiteral("选片台"),
                                      QStringLiteral("按拍摄日分组，用键盘过片"), {}, this);
  spinner_ = new DSActivitySpinner(14, DS::System::secondaryLabel, header);
  auto* choose = DSPillButton::primary(QStringLiteral("选择拍摄文件夹…"), header, 30);
  choose->setObjectName(QStringLiteral("cull.home.chooseFolder"));
  choose->setSymbol(QStringLiteral("folder.badge.plus"));
  connect(choose, &QPushButton::clicked, this, &CullHomeView::chooseFolder);
  header->addTrailing(spinner_);
  header->addTrailing(choose);
  auto* divider = new DSHairline(this);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("cull.home.scroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(header);
  layout->addWidget(divider);
  layout->addWidget(scroll_, 1);

  connect(&store, &NativeCullStore::sessionsChanged, this, &CullHomeView::rebuild);
  connect(&store, &NativeCullStore::suggestedFoldersChanged, this, &CullHomeView::rebuild);
  connect(&store, &NativeCullStore::overviewLoadingChanged, this,
          [this] { spinner_->setVisible(store_.overviewLoading()); });
  spinner_->setVisible(store_.overviewLoading());
  // The labels, the canvas and the step badges take their colours when built: build them anew
  // in the other appearance.
  connect(&Appearance::shared(), &Appearance::changed, this, &CullHomeView::rebuild);
  rebuild();
}

CullHomeView::HoverLook CullHomeView::hoverLook(int index, std::optional<int> hovered) {
  if (!hovered) return {1.0, 0, 1};
  if (*hovered == index) return {1.052, 5, 10};
  if (std::abs(*hovered - index) == 1) return {1.016, 1.5, 5};
  return {0.988, 0, 1};
}

QStringList CullHomeView::heroCoverPaths() const {
  QStringList paths;
  for (const CullFolderSuggestion& f : store_.suggestedFolders()) {
    if (f.coverPath) paths << *f.coverPath;
    if (paths.size() == 3) break;
  }
  return paths;
}

std::optional<QString> CullHomeView::preferredDirectory() const {
  if (store_.suggestedFolders().empty()) return std::nullopt;
  return store_.suggestedFolders().front().folderPath;
}

int CullHomeView::shownSessionCount() const { return std::min<int>(kRecentLimit, int(store_.sessions().size())); }

int CullHomeView::shownFolderCount() const {
  return std::min<int>(kFolderLimit, int(store_.suggestedFolders().size()));
}

bool CullHomeView::offersLatestShoot() const { return !store_.suggestedFolders().empty(); }

void CullHomeView::rebuild() {
  QPalette canvas = palette();
  canvas.setColor(QPalette::Window, DS::Color::canvas.current());
  setPalette(canvas);
  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("cullHomeTop"));
  column->setMaximumWidth(int(DS::Layout::maxContentWidth + 2 * DS::Layout::pageH));
  auto* stack = new QVBoxLayout(column);
  stack->setContentsMargins(int(DS::Layout::pageH), int(DS::Layout::pageV), int(DS::Layout::pageH), 34);
  stack->setSpacing(26);
  stack->addWidget(makeHero());
  if (!store_.sessions().empty()) {
    stack->addWidget(section(QStringLiteral("继续上次"), QStringLiteral("进度自动保存"), makeStrip(true)));
  }
  if (!store_.suggestedFolders().empty()) {
    stack->addWidget(section(QStringLiteral("最近拍摄"), QStringLiteral("选择文件夹，按拍摄日分组"), makeStrip(false)));
  }
  stack->addWidget(section(QStringLiteral("选片流程"), QStringLiteral("直接读取原文件夹，不另建图库"), makeWorkflow()));
  stack->addStretch(1);

  auto* holder = new QWidget;
  auto* centre = new QHBoxLayout(holder);
  centre->setContentsMargins(0, 0, 0, 0);
  centre->addWidget(column, 0, Qt::AlignTop | Qt::AlignHCenter);
  QPalette pal = holder->palette();
  pal.setColor(QPalette::Window, DS::Color::canvas.current());
  holder->setPalette(pal);
  holder->setAutoFillBackground(true);
  const int scrolled = scroll_->verticalScrollBar()->value();
  scroll_->setWidget(holder);  // deletes the previous content
  scroll_->verticalScrollBar()->setValue(scrolled);
  column_ = column;
}

QWidget* CullHomeView::makeHero() {
  auto* hero = new Surface(DSSurface::heroCard(DS::Radius::hero), nullptr);
  hero->setObjectName(QStringLiteral("cull.home.hero"));
  auto* row = new QHBoxLayout(hero);
  row->setContentsMargins(24, 24, 24, 24);
  row->setSpacing(26);
  auto* left = new QVBoxLayout;
  left->setSpacing(12);
  auto* title = label(QStringLiteral("按拍摄日分组选片"), DS::Font::tracked(DS::Font::heroTitle(), -0.4),
                      DS::System::label.current(), hero);
  auto* body = label(QStringLiteral("支持键盘快速过片和连拍推荐，结果仅写入 XMP，不改动原片。"), DS::Font::body(),
                     DS::System::secondaryLabel.current(), hero);
  body->setWordWrap(true);
  body->setMaximumWidth(480);
  left->addWidget(title);
  left->addWidget(body);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  auto* start = DSPillButton::primary(QStringLiteral("开始选片"), hero, 34);
  start->setObjectName(QStringLiteral("cull.home.start"));
  start->setSymbol(QStringLiteral("plus"));
  connect(start, &QPushButton::clicked, this, &CullHomeView::chooseFolder);
  buttons->addWidget(start);
  if (offersLatestShoot()) {
    auto* latest = DSPillButton::secondary(QStringLiteral("从最近拍摄开始"), hero, 34);
    latest->setObjectName(QStringLiteral("cull.home.latest"));
    latest->setSymbol(QStringLiteral("clock.arrow.circlepath"));
    const QString path = store_.suggestedFolders().front().folderPath;
    connect(latest, &QPushButton::clicked, this, [this, path] { openPreview(path); });
    buttons->addWidget(latest);
  }
  buttons->addStretch(1);
  left->addLayout(buttons);
  auto* facts = new QHBoxLayout;
  facts->setSpacing(16);
  const QColor tertiary = DS::System::tertiaryLabel.current();
  const auto fact = [&](const QString& symbol, const QString& text) {
    auto* icon = new QLabel(hero);
    icon->setPixmap(SymbolRegistry::pixmap(symbol, 11, tertiary, devicePixelRatioF()));
    auto* pair = new QHBoxLayout;
    pair->setSpacing(4);
    pair->addWidget(icon);
    pair->addWidget(label(text, DS::Font::caption(), tertiary, hero));
    facts->addLayout(pair);
  };
  fact(QStringLiteral("rectangle.stack"), QStringLiteral("%1 个会话").arg(store_.sessions().size()));
  fact(QStringLiteral("arrow.triangle.branch"), QStringLiteral("XMP 兼容 Lightroom / Capture One"));
  facts->addStretch(1);
  left->addLayout(facts);
  row->addLayout(left, 1);
  row->addSpacing(10);
  drop_ = new CullHeroFolderDropView(store_, heroCoverPaths(), qint64(store_.suggestedFolders().size()),
                                     [this] { chooseFolder(); }, [this](const QString& path) { openPreview(path); }, hero);
  drop_->setFixedSize(300, 205);
  row->addWidget(drop_);
  DSBorderBeamOverlay::install(hero, DS::Radius::hero, 1.2, 10);
  return hero;
}

QWidget* CullHomeView::makeStrip(bool sessions) {
  auto* area = new QScrollArea;
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setObjectName(sessions ? QStringLiteral("cull.home.sessions") : QStringLiteral("cull.home.folders"));
  auto* strip = new HoverStrip(area);
  if (sessions) {
    for (int i = 0; i < shownSessionCount(); ++i) strip->add(new CullSessionCard(store_, store_.sessions()[size_t(i)]));
  } else {
    for (int i = 0; i < shownFolderCount(); ++i) {
      const CullFolderSuggestion folder = store_.suggestedFolders()[size_t(i)];
      strip->add(new CullSuggestedFolderCard(store_, folder, [this, path = folder.folderPath] { openPreview(path); }));
    }
  }
  area->setWidget(strip);
  area->setFixedHeight(strip->height());
  area->viewport()->setAutoFillBackground(false);
  strip->setAutoFillBackground(false);
  return area;
}

QWidget* CullHomeView::makeWorkflow() {
  static const WorkflowStep steps[] = {
      {"01", "新建选片", "folder.badge.gearshape", "按拍摄日分组，RAW 与 JPG 自动合并"},
      {"02", "键盘审片", "keyboard", "标记保留、淘汰或星级，快捷键可自定义"},
      {"03", "写入 XMP", "arrow.triangle.branch", "导出评分与标记，可直接用 Lightroom 打开"},
  };
  auto* host = new QWidget;
  auto* row = new QHBoxLayout(host);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  for (const WorkflowStep& step : steps) {
    auto* card = new Surface(DSSurface::card(DS::Radius::card, false), host);
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(14, 14, 14, 14);
    line->setSpacing(11);
    auto* number = new QLabel(card);
    number->setFixedSize(24, 24);
    {
      QPixmap pixmap(QSize(24, 24) * devicePixelRatioF());
      pixmap.setDevicePixelRatio(devicePixelRatioF());
      pixmap.fill(Qt::transparent);
      QPainter p(&pixmap);
      p.setRenderHint(QPainter::Antialiasing);
      QPainterPath circle;
      circle.addEllipse(QRectF(0, 0, 24, 24));
      p.fillPath(circle, DS::Color::accentSoft.current());
      p.setFont(DS::Font::system(10, QFont::Bold, DS::Font::Design::Monospaced));
      p.setPen(DS::Color::accent.current());
      p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QString::fromUtf8(step.number));
      p.end();
      number->setPixmap(pixmap);
    }
    number->setObjectName(QStringLiteral("cull.home.step") + QString::fromUtf8(step.number));
    line->addWidget(number, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(5);
    auto* icon = new QLabel(card);
    icon->setPixmap(SymbolRegistry::pixmap(QString::fromUtf8(step.symbol), 12, DS::System::label.current(),
                                           devicePixelRatioF()));
    titleRow->addWidget(icon);
    titleRow->addWidget(label(QString::fromUtf8(step.title), DS::Font::cardTitle(), DS::System::label.current(), card));
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    auto* text = label(QString::fromUtf8(step.text), DS::Font::caption(), DS::System::secondaryLabel.current(), card);
    text->setWordWrap(true);
    texts->addWidget(text);
    texts->addStretch(1);
    line->addLayout(texts, 1);
    row->addWidget(card, 1);
  }
  return host;
}

QWidget* CullHomeView::section(const QString& title, const QString& subtitle, QWidget* content) {
  auto* host = new QWidget;
  auto* col = new QVBoxLayout(host);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  col->addWidget(new NativeSectionHeader(std::nullopt, title, subtitle, host));
  content->setParent(host);
  col->addWidget(content);
  return host;
}

void CullHomeView::chooseFolder() {
  QPointer<CullHomeView> self(this);
  NativeOpenPanelHelper::present(
      [](QFileDialog& panel) {
        panel.setWindowTitle(QStringLiteral("选择这次拍摄的文件夹 — 仅读取已索引的照片，不移动或修改原片。"));
        panel.setFileMode(QFileDialog::Directory);
        panel.setOption(QFileDialog::ShowDirsOnly, true);
        panel.setOption(QFileDialog::ReadOnly, true);  // choosing a shoot, not making folders
        panel.setLabelText(QFileDialog::Accept, QStringLiteral("选择并预览"));
      },
      preferredDirectory(),
      [self](std::optional<QString> path) {
        if (self && path) self->openPreview(*path);
      });
}

QCoro::Task<> CullHomeView::openPreview(QString path) {
  QPointer<CullHomeView> self(this);
  co_await store_.previewFolder(path);
  if (self) self->presentSheet();
}

void CullHomeView::presentSheet() {
  if (sheet_) return;  // the open sheet shows whatever preview the store holds now
  sheet_ = new CullFolderPreviewSheet(store_, this);
  sheet_->setAttribute(Qt::WA_DeleteOnClose);
  sheet_->open();
}

void CullHomeView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  QPointer<QScrollArea> area(scroll_);
  QTimer::singleShot(120, this, [area] {
    if (area) area->verticalScrollBar()->setValue(0);
  });
}
