/*
 * Frames an open cull session with a top bar of progress and actions, a banner for sessions cut
 * short, and a stack holding one stage per view mode. The store owns the state: clicks call the
 * store or one of two callbacks, and its change signals lead back to refresh and refreshMode. The
 * painted pieces read the store while drawing, so refresh only sizes, shows and repaints them. The
 * grid stage is built at once, the other two on first use.
 */
#include "CullWorkspaceView.h"

#include "CullGridView.h"
#include "NativeCullStore.h"

#include "core/Handoff.h"
#include "core/Paths.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSMenu.h"
#include "design/DSOdometerCounter.h"
#include "design/DSPillButton.h"
#include "design/DSSegmentedControl.h"
#include "design/SymbolRegistry.h"
#include "gallery/NextStepHandoffMenu.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Scales the colour's own alpha instead of replacing it: a colour at 0.5 with a = 0.1 ends at
// 0.05, so translucent theme colours stay proportionally lighter.
QColor withAlpha(QColor c, qreal a) {
  c.setAlphaF(float(c.alphaF() * a));
  return c;
}

// A painted piece of the bar that draws itself from a function.
class Painted : public QWidget {
 public:
  using Paint = std::function<void(QPainter&, const QRectF&)>;
  // The function runs on every repaint, so what it captures must live as long as the widget, and
  // it must not be empty.
  Painted(QSize size, Paint paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint)) {
    setFixedSize(size);
  }
  // Only the height is fixed here. The width comes from the layout or from a later setFixedWidth,
  // as refresh does for the two chips.
  Painted(int height, Paint paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint)) {
    setFixedHeight(height);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint_(p, rect());
  }

 private:
  Paint paint_;
};

// A borderless button of a symbol and a title, both in the secondary colour: the way back.
class PlainSymbolButton : public QPushButton {
 public:
  PlainSymbolButton(QString symbol, const QString& title, QWidget* parent)
      : QPushButton(title, parent), symbol_(std::move(symbol)) {
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(DS::Font::system(11.5, QFont::Medium));
  }
  QSize sizeHint() const override {
    // Symbol, gap, text and 2 spare pixels, rounded up: a 40 pixel title gives 57.5 and so 58.
    // paintEvent places the text with the same two constants, so a change to them keeps both in
    // step.
    return QSize(int(std::ceil(kSymbol + kGap + QFontMetricsF(font()).horizontalAdvance(text()) + 2)), 26);
  }
  // Equal to the size hint, so a crowded bar does not squeeze the title.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The base class does not paint here, so the pressed state has to be shown by hand.
    if (isDown()) p.setOpacity(0.6);
    const QColor ink = DS::System::secondaryLabel.current();
    SymbolRegistry::paint(p, QRectF(0, (height() - kSymbol) / 2.0, kSymbol, kSymbol), symbol_, ink);
    p.setFont(font());
    p.setPen(ink);
    p.drawText(QRectF(kSymbol + kGap, 0, width() - kSymbol - kGap, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
  }

 private:
  static constexpr qreal kSymbol = 11.5;
  static constexpr qreal kGap = 4;
  QString symbol_;
};

QColor systemGreen() { return DS::Color::success.current(); }
QColor systemRed() { return DS::Color::danger.current(); }

QFont chipFont() { return DS::Font::system(9.5, QFont::DemiBold, DS::Font::Design::Monospaced); }

// Padding of 7 on both sides, a 10 pixel icon and a 4 pixel gap make 28 plus the text, rounded up:
// a text 12.3 wide gives 41. paintChip starts the text at 21, which is 7 + 10 + 4; the two must
// change together.
int chipWidth(const QString& text) { return int(std::ceil(7 * 2 + 10 + 4 + QFontMetricsF(chipFont()).horizontalAdvance(text))); }

void paintChip(QPainter& p, const QRectF& r, const QString& text, const QString& icon, const QColor& color) {
  QPainterPath shape;
  shape.addRoundedRect(r, r.height() / 2, r.height() / 2);
  p.fillPath(shape, withAlpha(color, 0.10));
  SymbolRegistry::paint(p, QRectF(r.left() + 7, r.center().y() - 5, 10, 10), icon, color);
  p.setFont(chipFont());
  p.setPen(color);
  p.drawText(QRectF(r.left() + 21, r.top(), r.width() - 21, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}

// The stage shown while no view fills a mode's slot.
QWidget* emptyStage(const QString& title, QWidget* parent) {
  return new Painted(0, [title](QPainter& p, const QRectF& r) {
    p.setPen(DS::System::tertiaryLabel.current());
    p.setFont(DS::Font::system(12));
    p.drawText(r, Qt::AlignCenter, title);
  }, parent);
}

}  // namespace

// Builds the widgets first and connects the store last, because refresh touches nearly all of
// them. The closing calls to refresh and refreshMode bring in the state the store already has,
// which no signal would repeat.
CullWorkspaceView::CullWorkspaceView(NativeCullStore& store, std::function<void()> onHandoff,
                                     std::function<void(CullConfirmAction)> onConfirm, const CullViewSlots& viewSlots,
                                     QWidget* parent)
    : QWidget(parent), store_(store), onHandoff_(std::move(onHandoff)), onConfirm_(std::move(onConfirm)), slots_(viewSlots) {
  setObjectName(QStringLiteral("cull.workspace"));
  topBar_ = new QWidget(this);
  topBar_->setObjectName(QStringLiteral("cull.workspace.topBar"));
  topBar_->setAutoFillBackground(true);
  auto* bar = new QHBoxLayout(topBar_);
  bar->setContentsMargins(16, 9, 16, 9);
  bar->setSpacing(12);

  auto* back = new PlainSymbolButton(QStringLiteral("chevron.left"), QStringLiteral("选片台"), topBar_);
  back->setObjectName(QStringLiteral("cull.workspace.back"));
  back->setToolTip(QStringLiteral("回到所有选片会话"));
  connect(back, &QPushButton::clicked, this, [this] { store_.closeSession(); });

  // Draws nothing while no session is open. The name takes the first 18 pixels and the subtitle
  // the 13 from 20 on, which fits the fixed height of 34.
  titleBlock_ = new Painted(34, [this](QPainter& p, const QRectF& r) {
    const std::optional<CullSession>& session = store_.current();
    if (!session) return;
    const QFont name = DS::Font::system(14, QFont::DemiBold);
    p.setFont(name);
    p.setPen(DS::System::label.current());
    p.drawText(QRectF(r.left(), r.top(), r.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(name).elidedText(session->name, Qt::ElideRight, r.width()));
    const QFont sub = DS::Font::system(9.5);
    p.setFont(sub);
    p.setPen(DS::System::secondaryLabel.current());
    p.drawText(QRectF(r.left(), r.top() + 20, r.width(), 13), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(sub).elidedText(subtitle(*session, Paths::home()), Qt::ElideMiddle, r.width()));
  }, topBar_);
  titleBlock_->setMaximumWidth(300);
  titleBlock_->setMinimumWidth(120);

  progress_ = new Painted(QSize(176, 30), [this](QPainter& p, const QRectF& r) {
    if (!store_.current()) return;
    const CullSummary& s = store_.current()->summary;
    p.setFont(DS::Font::system(10, QFont::Medium));
    p.setPen(DS::System::secondaryLabel.current());
    p.drawText(QRectF(r.left(), r.top() + 2, r.width(), 14), Qt::AlignLeft | Qt::AlignVCenter, reviewedText(s));
    const QRectF track(r.left(), r.top() + 21, r.width(), 4);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, 2, 2);
    p.fillPath(trackPath, withAlpha(DS::System::label.current(), 0.1));
    // The summary's progress is a percentage, so it is divided by 100: 37.5 fills 66 of the 176
    // pixels. The isfinite test comes first because clamp would let NaN through into the bar's
    // width.
    const double fraction = std::isfinite(s.progress) ? std::clamp(s.progress / 100, 0.0, 1.0) : 0;
    QPainterPath fill;
    fill.addRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * fraction, track.height())), 2, 2);
    p.fillPath(fill, DS::System::orange.current());
  }, topBar_);

  // The percentage counts to its new value.
  percent_ = new DSOdometerCounter(0, progress_);
  percent_->setObjectName(QStringLiteral("cull.workspace.percent"));
  percent_->setFont(DS::Font::system(9.5, QFont::Normal, DS::Font::Design::Monospaced));
  percent_->setColor(DS::System::orange);
  percent_->setSuffix(QStringLiteral("%"));

  pickedChip_ = new Painted(22, [this](QPainter& p, const QRectF& r) {
    if (store_.current())
      paintChip(p, r, QString::number(store_.current()->summary.picked), QStringLiteral("checkmark.circle.fill"),
                systemGreen());
  }, topBar_);
  rejectedChip_ = new Painted(22, [this](QPainter& p, const QRectF& r) {
    if (store_.current())
      paintChip(p, r, QString::number(store_.current()->summary.rejected), QStringLiteral("xmark.circle.fill"),
                systemRed());
  }, topBar_);

  // Starts without options; refresh fills in those that suit the current group. Options and
  // selection are the enum's integer values, which the callbacks cast back.
  modeSwitch_ = new DSSegmentedControl(QVariantList{}, [](const QVariant& v) {
    return cullmode::title(static_cast<CullViewMode>(v.toInt()));
  }, topBar_);
  modeSwitch_->setSymbols([](const QVariant& v) { return cullmode::icon(static_cast<CullViewMode>(v.toInt())); });
  modeSwitch_->setObjectName(QStringLiteral("cull.workspace.modeSwitch"));
  modeSwitch_->setFixedWidth(186);
  modeSwitch_->setEqualWidth(true);
  modeSwitch_->setAccessibilityLabel(QStringLiteral("视图"));
  modeSwitch_->setToolTip(QStringLiteral("单张审片 · 网格浏览 · 对比两组内照片"));
  modeSwitch_->setFocusPolicy(Qt::NoFocus);
  // Goes through chooseMode and not straight to the store, because a switch to compare can be
  // refused.
  connect(modeSwitch_, &DSSegmentedControl::selectionChanged, this,
          [this](const QVariant& v) { chooseMode(static_cast<CullViewMode>(v.toInt())); });

  ai_ = DSPillButton::secondary(QStringLiteral("AI 复核"), topBar_, 26);
  ai_->setObjectName(QStringLiteral("cull.workspace.ai"));
  ai_->setSymbol(QStringLiteral("wand.and.stars"));
  ai_->setToolTip(QStringLiteral("只评估清晰度、曝光、眼睛、构图和 RAW/分辨率，不做审美判断"));
  connect(ai_, &QPushButton::clicked, this, [this] { store_.analyzeCurrentGroup(); });
  // While the group is analysed the button's label is a spinner alone.
  aiSpinner_ = new DSActivitySpinner(14, DS::System::secondaryLabel.current(), ai_);
  aiSpinner_->hide();

  handoff_ = DSPillButton::primary(QStringLiteral("交接"), topBar_, 26);
  handoff_->setObjectName(QStringLiteral("cull.workspace.handoff"));
  handoff_->setSymbol(QStringLiteral("arrow.up.right"));
  connect(handoff_, &QPushButton::clicked, this, [this] {
    if (onHandoff_) onHandoff_();
  });

  // The function looks up the session when it is called, so it follows later changes of picks or
  // session. The name passed here is only the starting value, which refresh replaces.
  nextStep_ = new NextStepHandoffMenu(HandoffSource::cullKeptSet, store_.current() ? store_.current()->name : QString(), [this] {
    return store_.current() ? keptPaths(*store_.current()) : QStringList();
  }, true, topBar_, 26);

  more_ = new QPushButton(topBar_);
  more_->setObjectName(QStringLiteral("cull.workspace.more"));
  more_->setFlat(true);
  more_->setFixedSize(26, 26);
  more_->setToolTip(QStringLiteral("更多会话操作"));
  connect(more_, &QPushButton::clicked, this, [this] {
    // The menu is built anew for each click, so its photo entry and colours match the moment it
    // opens.
    QMenu* menu = buildMoreMenu();
    menu->popup(more_->mapToGlobal(QPoint(0, more_->height())));
  });

  // A click on these buttons must not take the keyboard focus away from the widget that has it.
  for (QWidget* w : std::initializer_list<QWidget*>{back, ai_, handoff_, nextStep_, more_}) w->setFocusPolicy(Qt::NoFocus);
  bar->addWidget(back);
  bar->addWidget(titleBlock_, 1);
  bar->addSpacing(10);
  bar->addWidget(progress_);
  bar->addWidget(pickedChip_);
  bar->addWidget(rejectedChip_);
  bar->addWidget(modeSwitch_);
  bar->addWidget(ai_);
  bar->addWidget(handoff_);
  bar->addWidget(nextStep_);
  bar->addWidget(more_);

  banner_ = new Painted(28, [this](QPainter& p, const QRectF& r) {
    p.fillRect(r, withAlpha(DS::System::orange.current(), 0.08));
    SymbolRegistry::paint(p, QRectF(16, r.center().y() - 6, 12, 12), QStringLiteral("exclamationmark.triangle.fill"),
                          DS::System::orange.current());
    if (!store_.current()) return;
    p.setFont(DS::Font::system(10.5));
    p.setPen(DS::System::secondaryLabel.current());
    // The text starts 8 pixels after the icon, and the 52 taken off the width leaves a right
    // margin of 16, equal to the left one.
    p.drawText(QRectF(36, 0, r.width() - 52, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
               truncationText(store_.current()->summary.photoCount, store_.current()->truncated));
  }, this);
  banner_->setObjectName(QStringLiteral("cull.workspace.truncated"));

  auto* divider = new Painted(1, [](QPainter& p, const QRectF& r) {
    p.fillRect(r, withAlpha(DS::Color::hairline.current(), 0.55 / 0.55 * 1.0));
  }, this);

  stack_ = new QStackedWidget(this);
  grid_ = new CullGridView(store, stack_);
  stack_->addWidget(grid_);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(topBar_);
  column->addWidget(banner_);
  column->addWidget(divider);
  column->addWidget(stack_, 1);

  connect(&store, &NativeCullStore::currentChanged, this, &CullWorkspaceView::refresh);
  connect(&store, &NativeCullStore::selectedGroupIDChanged, this, &CullWorkspaceView::refresh);
  connect(&store, &NativeCullStore::currentPhotoPathChanged, this, &CullWorkspaceView::refresh);
  connect(&store, &NativeCullStore::isAnalyzingChanged, this, &CullWorkspaceView::refresh);
  connect(&store, &NativeCullStore::modeChanged, this, &CullWorkspaceView::refreshMode);
  refresh();
  refreshMode();
}

QString CullWorkspaceView::subtitle(const CullSession& session, const QString& home) {
  return session.date + QStringLiteral(" · ") + Paths::abbreviatingHome(session.folderPath, home);
}

// Shares its guard with the progress bar: NaN and infinities count as 0, and the rest is held
// within 0 to 100 before rounding. 37.5 gives 38, and 104 gives 100.
qint64 CullWorkspaceView::percentValue(double progress) {
  const double clamped = std::isfinite(progress) ? std::clamp(progress, 0.0, 100.0) : 0;
  return qint64(std::round(clamped));
}

QString CullWorkspaceView::percentText(double progress) { return QString::number(percentValue(progress)) + QLatin1Char('%'); }

QString CullWorkspaceView::reviewedText(const CullSummary& s) {
  return QStringLiteral("%1 / %2 已审").arg(s.reviewed).arg(s.photoCount);
}

// The numbers follow the default locale, so large ones may get group separators.
QString CullWorkspaceView::truncationText(qint64 photoCount, qint64 truncated) {
  const QLocale locale;
  return QStringLiteral("单次最多载入 ") + locale.toString(photoCount) + QStringLiteral(" 张，已跳过其余 ") +
         locale.toString(truncated) + QStringLiteral(" 张，建议按拍摄日分目录。");
}

// Collects the photos flagged exactly "pick", in group order, each followed by its RAW file if it
// has one. The result can therefore be longer than the number of picks: three picks, two of them
// with RAW, give five paths, and that is the count refresh hands to the next-step menu.
QStringList CullWorkspaceView::keptPaths(const CullSession& session) {
  QStringList paths;
  for (const CullGroup& group : session.groups) {
    for (const CullPhoto& photo : group.photos) {
      if (photo.flag != QLatin1String("pick")) continue;
      paths << photo.path;
      if (!photo.rawPath.isEmpty()) paths << photo.rawPath;
    }
  }
  return paths;
}

// Compare needs a second photo, so it is offered only when the current group counts more than one.
std::vector<CullViewMode> CullWorkspaceView::offeredModes() const {
  const CullGroup* group = store_.currentGroup();
  if (group && group->count > 1) return {CullViewMode::grid, CullViewMode::loupe, CullViewMode::compare};
  return {CullViewMode::grid, CullViewMode::loupe};
}

// Checks the group again at the moment of the choice, although offeredModes already leaves compare
// out for a single photo.
void CullWorkspaceView::chooseMode(CullViewMode mode) {
  if (mode == CullViewMode::compare) {
    const CullGroup* group = store_.currentGroup();
    if (!group || group->count <= 1) {
      store_.showFeedback(CullFeedback::Kind::info, QStringLiteral("这一组只有一张，不需要对比"));
      // The store's mode has not changed, so this path does not rely on a signal to put the
      // control back; it is reset here.
      modeSwitch_->setSelection(int(store_.mode()));
      return;
    }
  }
  store_.setMode(mode);
}

QMenu* CullWorkspaceView::buildMoreMenu() {
  auto* menu = new QMenu(this);
  // The view is the menu's parent, so without this each click would leave another closed menu in
  // memory until the view goes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const QColor ink = DS::System::label.current();
  const QColor danger = DS::Color::danger.current();
  menu->addAction(SymbolRegistry::pixmap(QStringLiteral("wand.and.stars"), 14, ink), QStringLiteral("重新分析这一组"),
                  this, [this] { store_.analyzeCurrentGroup(); });
  menu->addAction(SymbolRegistry::pixmap(QStringLiteral("folder"), 14, ink), QStringLiteral("在文件管理器显示当前照片"),
                  this, [this] { store_.revealCurrentPhoto(); });
  menu->addAction(SymbolRegistry::pixmap(QStringLiteral("folder.badge.arrow.right"), 14, ink),
                  QStringLiteral("打开拍摄文件夹"), this, [this] { store_.openSessionFolder(); });
  menu->addSeparator();
  if (const CullPhoto* current = store_.currentPhoto()) {
    // The action keeps a copy, because the pointer leads into the store's data, which may have
    // changed by the time the entry is chosen.
    const CullPhoto photo = *current;
    DSMenu::markDestructive(menu->addAction(SymbolRegistry::pixmap(QStringLiteral("trash"), 14, danger),
                                            QStringLiteral("将当前照片移到回收站…"), this,
                                            [this, photo] { store_.requestTrash(photo); }));
  }
  DSMenu::markDestructive(menu->addAction(SymbolRegistry::pixmap(QStringLiteral("arrow.counterclockwise"), 14, danger),
                                          QStringLiteral("清空评分与旗标…"), this, [this] {
                                            // Nothing is cleared here; this and the delete entry
                                            // below only pass the wish on to the confirm callback.
                                            if (onConfirm_) onConfirm_(CullConfirmAction::reset);
                                          }));
  DSMenu::markDestructive(menu->addAction(SymbolRegistry::pixmap(QStringLiteral("trash"), 14, danger),
                                          QStringLiteral("删除这个会话…"), this, [this] {
                                            if (onConfirm_) onConfirm_(CullConfirmAction::del);
                                          }));
  return menu;
}

QWidget* CullWorkspaceView::stage() const { return stack_->currentWidget(); }

// Asks isHidden, since isVisible would also be false while the window itself is not shown yet.
bool CullWorkspaceView::showsTruncationBanner() const { return !banner_->isHidden(); }

// Brings the bar in line with the store. Without a session the chips, banner, percentage and
// hand-off texts keep their last values, while the analysis button, mode switch and icon are
// updated in either case.
void CullWorkspaceView::refresh() {
  const std::optional<CullSession>& session = store_.current();
  if (session) {
    const CullSummary& s = session->summary;
    pickedChip_->setVisible(s.picked >= 1);
    rejectedChip_->setVisible(s.rejected >= 1);
    // The chips have no width of their own, so it is set again as the digits change; 9 to 10 needs
    // a wider chip.
    pickedChip_->setFixedWidth(chipWidth(QString::number(s.picked)));
    rejectedChip_->setFixedWidth(chipWidth(QString::number(s.rejected)));
    banner_->setVisible(session->truncated >= 1);
    handoff_->setText(session->isHandedOff() ? QStringLiteral("再次交接") : QStringLiteral("交接"));
    percent_->setValue(percentValue(s.progress));
    percent_->resize(percent_->sizeHint());
    // Right-aligns the counter and centres it in the 14 pixel text row that starts at y = 2. A
    // counter of 24 by 12 lands at (152, 3).
    percent_->move(progress_->width() - percent_->width(), 2 + (14 - percent_->height()) / 2);
    const QStringList kept = keptPaths(*session);
    nextStep_->setCount(kept.size());
    // Receivers name the set after the session it was kept in.
    nextStep_->setLabel(session->name);
  }
  const CullGroup* group = store_.currentGroup();
  ai_->setVisible(group != nullptr);
  ai_->setEnabled(!store_.isAnalyzing());
  const bool analyzing = store_.isAnalyzing();
  // A running analysis wins over the other two cases and empties the label, since the spinner
  // takes its place.
  ai_->setText(analyzing                  ? QString()
               : group && group->analysis ? QStringLiteral("重新复核")
                                          : QStringLiteral("AI 复核"));
  ai_->setSymbol(analyzing ? QString() : QStringLiteral("wand.and.stars"));
  // With neither text nor symbol the button could shrink too far, so 44 keeps room around the
  // spinner.
  ai_->setMinimumWidth(analyzing ? 44 : 0);
  aiSpinner_->setVisible(analyzing);
  if (analyzing) {
    aiSpinner_->resize(aiSpinner_->sizeHint());
    // Uses the size the button is about to get, because the layout may not have applied the new
    // label yet. For a button of 44 by 26 and a spinner of 14 by 14 this gives (15, 6).
    aiSpinner_->move(QRect(QPoint(0, 0), ai_->sizeHint().expandedTo(ai_->minimumSize())).center() -
                     aiSpinner_->rect().center());
  }
  more_->setIcon(QIcon(SymbolRegistry::pixmap(QStringLiteral("ellipsis.circle"), 16,
                                              DS::System::secondaryLabel.current(), devicePixelRatioF())));
  QVariantList options;
  for (CullViewMode mode : offeredModes()) options << int(mode);
  // This runs on every photo change, so the options are replaced only when they differ. The
  // selection follows afterwards, once the list it refers to is in place.
  if (options != modeSwitch_->options()) {
    modeSwitch_->setOptions(options, [](const QVariant& v) { return cullmode::title(static_cast<CullViewMode>(v.toInt())); });
  }
  modeSwitch_->setSelection(int(store_.mode()));
  // These pieces hold no copy of the numbers, so a repaint is all they need to show new ones.
  for (QWidget* w : {titleBlock_, progress_, pickedChip_, rejectedChip_}) w->update();
  banner_->update();
}

// Returns the stage for a mode, building loupe and compare at most once. The stack keeps them
// afterwards, so switching back finds the same widget, and a slot filled after the first use has
// no effect on this view.
QWidget* CullWorkspaceView::stageFor(CullViewMode mode) {
  switch (mode) {
    case CullViewMode::grid:
      return grid_;
    case CullViewMode::loupe:
      if (!loupe_) {
        loupe_ = slots_.loupe ? slots_.loupe(store_, stack_) : emptyStage(QStringLiteral("单张"), stack_);
        stack_->addWidget(loupe_);
      }
      return loupe_;
    case CullViewMode::compare:
      break;
  }
  if (!compare_) {
    compare_ = slots_.compare ? slots_.compare(store_, stack_) : emptyStage(QStringLiteral("对比"), stack_);
    stack_->addWidget(compare_);
  }
  return compare_;
}

// Also runs when the mode was changed elsewhere than in the switch, so the control is set along
// with the stage.
void CullWorkspaceView::refreshMode() {
  stack_->setCurrentWidget(stageFor(store_.mode()));
  modeSwitch_->setSelection(int(store_.mode()));
}
