/*
 * Shows one frame of a burst group in a dialog, with a header of facts and controls above a dark
 * picture stage. The sheet holds a group id and an index and asks the store for the group whenever
 * it needs it, so store signals lead to refresh, which updates the header and then the stage.
 * Stepping moves the index, refreshes, starts an asynchronous image load and prefetches the
 * neighbours. Keep toggles go to the store and come back through its signal. The key filter runs
 * while the dialog is shown and must be stopped before it closes.
 */
#include "BurstFramePreviewSheet.h"

#include "NativeBurstsStore.h"

#include "BurstProLabels.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSInk.h"
#include "design/DSPillButton.h"
#include "design/DSSpringValue.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace {

QColor white(qreal opacity) { return QColor::fromRgbF(1, 1, 1, opacity); }

// A painted control of the sheet: a button to the keyboard-less mouse and to assistive
// technology, drawn by its owner.
class PaintedButton : public QAbstractButton {
 public:
  using Painter = std::function<void(QPainter&, const QRectF&, const PaintedButton&)>;
  // Without a focus policy a click can't take the keyboard away from the sheet, whose key filter
  // handles the shortcuts.
  PaintedButton(Painter painter, QWidget* parent) : QAbstractButton(parent), painter_(std::move(painter)) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before the painter function runs, so a disabled button fades as a whole and the function
    // needn't know about it.
    if (!isEnabled()) p.setOpacity(0.35);
    painter_(p, QRectF(rect()), *this);
  }

 private:
  Painter painter_;
};

}  // namespace

// The stage: the picture on a dark backdrop with a spinner while it loads, the kept badge
// (a control that toggles keep), the key hint and the round arrows.
class BurstPreviewStage : public QWidget {
 public:
  explicit BurstPreviewStage(BurstFramePreviewSheet& sheet) : QWidget(&sheet), sheet_(sheet) {
    setFocusPolicy(Qt::NoFocus);
    spinner_ = new DSActivitySpinner(20, Qt::white, this);
    spinner_->hide();
    // The paint function captures the stage, which is the button's parent, so the button can't
    // outlive what it draws from.
    badge_ = new PaintedButton([this](QPainter& p, const QRectF& r, const PaintedButton&) { paintBadge(p, r); }, this);
    badge_->setObjectName(QStringLiteral("burstPreview.keptBadge"));
    QObject::connect(badge_, &QAbstractButton::clicked, &sheet_, &BurstFramePreviewSheet::toggleCurrentKeep);
    // Builds one round arrow. The symbol and delta are captured by value because the lambdas run
    // long after this call has returned.
    const auto arrow = [this](const QString& symbol, const QString& tip, int delta) {
      auto* b = new PaintedButton([symbol](QPainter& p, const QRectF& r, const PaintedButton&) {
        QPainterPath circle;
        circle.addEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        p.fillPath(circle, QColor::fromRgbF(0, 0, 0, 0.46f));
        p.setPen(QPen(white(0.18), 0.7));
        p.drawPath(circle);
        SymbolRegistry::paint(p, r.adjusted(10, 10, -10, -10), symbol, white(0.9));
      }, this);
      b->setToolTip(tip);
      b->setAccessibleName(tip);
      b->resize(36, 36);
      QObject::connect(b, &QAbstractButton::clicked, &sheet_, [this, delta] { sheet_.step(delta); });
      return b;
    };
    prev_ = arrow(QStringLiteral("chevron.left"), QStringLiteral("上一张（←）"), -1);
    next_ = arrow(QStringLiteral("chevron.right"), QStringLiteral("下一张（→）"), 1);
  }

  QRectF badgeRect() const { return badge_->geometry(); }
  QRectF prevRect() const { return prev_->geometry(); }
  QRectF nextRect() const { return next_->geometry(); }
  // isVisible is also false while a parent is hidden, so this reports false until the dialog is on
  // screen.
  bool showsSpinner() const { return spinner_->isVisible(); }
  QAbstractButton* prevButton() const { return prev_; }
  QAbstractButton* nextButton() const { return next_; }
  QAbstractButton* badge() const { return badge_; }

  // Follows the sheet: which arrows exist, the badge's state, the spinner.
  void sync() {
    const auto* group = sheet_.group();
    // A missing group counts as 0 frames. safeIndex then gives 0, and both 0 >= 1 and 0 < -1 are
    // false, so neither arrow appears.
    const int count = group ? int(group->frames.size()) : 0;
    // At either end of the group that side's arrow is absent, not disabled.
    prev_->setVisible(sheet_.safeIndex() >= 1);
    next_->setVisible(sheet_.safeIndex() < count - 1);
    const bool kept = sheet_.isCurrentKept();
    const QString state = kept ? QStringLiteral("已保留") : QStringLiteral("未保留");
    badge_->setAccessibleName(state);
    badge_->setToolTip(kept ? QStringLiteral("取消保留当前照片") : QStringLiteral("勾选保留当前照片"));
    // The width adds up the parts paintBadge lays out: 10 margin, 11.5 symbol, 5 gap, the text, 10
    // margin. It is recomputed here because the two state texts may differ in width.
    badge_->resize(int(std::ceil(10 + 11.5 + 5 + QFontMetricsF(badgeFont()).horizontalAdvance(state) + 10)), 26);
    // While a frame loads after another, the earlier picture stays in image_, so the spinner
    // appears just when there is nothing to show.
    spinner_->setVisible(sheet_.image_.isNull() && sheet_.loading_);
    layoutControls();
    update();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { layoutControls(); }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), QColor::fromRgbF(0.055f, 0.055f, 0.062f));
    // The side margins of 56 clear the arrows, which end at 14 + 36 = 50, and the bottom 42 clears
    // the hint, whose top lies 12 + 24 = 36 above the edge.
    const QRectF room = QRectF(rect()).adjusted(56, 16, -56, -42);
    if (!sheet_.image_.isNull()) {
      // Fits the whole picture into the room, enlarging small ones too. A 3000×2000 image in an
      // 868×500 room is limited by height: factor 0.25, so 750×500.
      const QSizeF fitted = QSizeF(sheet_.image_.size()).scaled(room.size(), Qt::KeepAspectRatio);
      p.drawImage(QRectF(room.center().x() - fitted.width() / 2, room.center().y() - fitted.height() / 2,
                         fitted.width(), fitted.height()),
                  sheet_.image_);
    }
    const QString hint = QStringLiteral("← / → 切换上下张 · 回车 / S 勾选保留 · 空格 / Esc 关闭");
    p.setFont(DS::Font::system(10.5, QFont::Medium));
    const qreal hw = QFontMetricsF(p.font()).horizontalAdvance(hint) + 24;
    const QRectF hr(width() / 2.0 - hw / 2, height() - 12 - 24, hw, 24);
    QPainterPath hintPath;
    hintPath.addRoundedRect(hr, 12, 12);
    p.fillPath(hintPath, QColor::fromRgbF(0, 0, 0, 0.45f));
    p.setPen(white(0.72));
    p.drawText(hr, Qt::AlignCenter, hint);
  }

 private:
  static QFont badgeFont() { return DS::Font::system(11, QFont::DemiBold); }

  // Places the children by hand, since the stage has no layout. It runs on resize and from sync,
  // because sync can change the badge's size. The 18 is half an arrow's height, and 50 is its
  // width plus the 14 margin.
  void layoutControls() {
    badge_->move(14, 14);
    prev_->move(14, height() / 2 - 18);
    next_->move(width() - 50, height() / 2 - 18);
    spinner_->resize(spinner_->sizeHint());
    spinner_->move(width() / 2 - spinner_->width() / 2, height() / 2 - spinner_->height() / 2);
  }

  void paintBadge(QPainter& p, const QRectF& r) {
    const bool kept = sheet_.isCurrentKept();
    const QColor green = DS::Color::success.resolve(Appearance::shared().isDark());
    QPainterPath badge;
    badge.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
    p.fillPath(badge, QColor::fromRgbF(0, 0, 0, 0.55f));
    QColor edge = green;
    edge.setAlphaF(0.65f);
    p.setPen(QPen(kept ? edge : white(0.18), 0.8));
    p.drawPath(badge);
    SymbolRegistry::paint(p, QRectF(r.left() + 10, r.center().y() - 5.75, 11.5, 11.5),
                          kept ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                          kept ? green : white(0.68));
    p.setFont(badgeFont());
    p.setPen(white(kept ? 0.95 : 0.74));
    // The text offset 26.5 is 10 + 11.5 + 5 and has to change together with the width computed in
    // sync.
    p.drawText(QRectF(r.left() + 26.5, r.top(), r.width() - 26.5, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
               kept ? QStringLiteral("已保留") : QStringLiteral("未保留"));
  }

  BurstFramePreviewSheet& sheet_;
  DSActivitySpinner* spinner_;
  PaintedButton* badge_;
  PaintedButton* prev_;
  PaintedButton* next_;
};

namespace {

DSPillButton* headerButton(const QString& text, const QString& symbol, QWidget* parent) {
  auto* b = DSPillButton::secondary(text, parent, 27);
  if (!symbol.isEmpty()) b->setSymbol(symbol);
  b->setFocusPolicy(Qt::NoFocus);
  b->setAutoDefault(false);  // Return belongs to the keep key, not to a default button
  return b;
}

// Blends each channel linearly, alpha included: t = 0 gives from, t = 1 gives to, and an alpha
// going from 0.2 to 0.6 is 0.4 at t = 0.5.
QColor mixed(const QColor& from, const QColor& to, qreal t) {
  const auto mix = [t](qreal a, qreal b) { return a + (b - a) * t; };
  return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                          mix(from.alphaF(), to.alphaF()));
}

QColor withAlpha(QColor c, qreal alpha) {
  c.setAlphaF(alpha);
  return c;
}

// One line of text, shortened in the middle when the room is too narrow.
class MiddleElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // QLabel would ask for room for its whole text, so a long file name could force the header
  // wider. A minimum of 40 lets the layout shrink the label and leaves the shortening to
  // paintEvent.
  QSize minimumSizeHint() const override { return QSize(40, QLabel::minimumSizeHint().height()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    // Elided afresh at each paint from the full text, so widening the dialog brings the hidden
    // middle back.
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideMiddle, width()));
  }
};

// A piece of the header that draws itself from a function.
class PaintedWidget : public QWidget {
 public:
  PaintedWidget(std::function<void(QPainter&, const QRectF&)> painter, QWidget* parent)
      : QWidget(parent), painter_(std::move(painter)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    painter_(p, QRectF(rect()));
  }

 private:
  std::function<void(QPainter&, const QRectF&)> painter_;
};

void fillCapsule(QPainter& p, const QRectF& r, const QColor& fill) {
  QPainterPath capsule;
  capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
  p.fillPath(capsule, fill);
}

QFont recommendedFont() { return DS::Font::system(9.5, QFont::Bold); }

// "推荐" with its sparkles, white on an accent capsule.
QWidget* recommendedBadge(QWidget* parent) {
  const QString text = QStringLiteral("推荐");
  auto* badge = new PaintedWidget([text](QPainter& p, const QRectF& r) {
    fillCapsule(p, r, DS::Color::accent.current());
    SymbolRegistry::paint(p, QRectF(7, r.center().y() - 4.75, 9.5, 9.5), QStringLiteral("sparkles"), Qt::white);
    p.setFont(recommendedFont());
    p.setPen(Qt::white);
    p.drawText(QRectF(7 + 9.5 + 3, 0, r.width(), r.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
  }, parent);
  badge->setAccessibleName(text);
  // Margin 7, symbol 9.5, gap 3, text, margin 7. The painter above uses the same offsets, so
  // change both together.
  badge->setFixedSize(int(std::ceil(7 + 9.5 + 3 + QFontMetricsF(recommendedFont()).horizontalAdvance(text) + 7)), 17);
  return badge;
}

// The navigation capsule behind its arrows and position.
QWidget* navigationCapsule(QWidget* parent) {
  return new PaintedWidget([](QPainter& p, const QRectF& r) {
    fillCapsule(p, r, DS::Color::controlFill.current());
    DSSurface::strokeInside(p, r, r.height() / 2, DS::Color::hairline.current(), 0.75);
  }, parent);
}

}  // namespace

// Builds the header and stage, then connects the store, and loads last. The order matters: refresh
// writes to nearly every widget made here and calls into the stage, so it can't run before they
// exist.
BurstFramePreviewSheet::BurstFramePreviewSheet(NativeBurstsStore& store, QString groupID, const QString& initialFramePath,
                                               QWidget* parent)
    : QDialog(parent), store_(store), groupID_(std::move(groupID)), keys_(BurstKeyFilter::previewKeys(), this) {
  setWindowTitle(QStringLiteral("连拍预览"));
  setMinimumSize(880, 620);
  resize(980, 680);
  // The dialog frees itself once closed, so whoever opened it must not keep a plain pointer to it.
  setAttribute(Qt::WA_DeleteOnClose);
  if (const auto* g = group()) {
    for (int i = 0; i < int(g->frames.size()); ++i) {
      // A path that isn't in the group leaves the index as it was initialised.
      if (g->frames[std::size_t(i)].filePath == initialFramePath) {
        currentIndex_ = i;
        break;
      }
    }
  }

  auto* header = new QWidget(this);
  header->setFixedHeight(54);
  header->setAutoFillBackground(true);
  DSInk::set(header, DS::Color::canvas, QPalette::Window);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(16, 0, 16, 0);
  row->setSpacing(12);
  auto* identity = new QVBoxLayout;
  identity->setSpacing(2);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(7);
  title_ = new MiddleElidedLabel(header);
  title_->setFont(DS::Font::system(13.5, QFont::DemiBold));
  title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  recommended_ = recommendedBadge(header);
  score_ = BurstProLabels::make(DS::Font::system(10.5, QFont::DemiBold, DS::Font::Design::Monospaced), DS::Color::accent,
                                header);
  // The stretch gives the title the spare width, so it is the part that shrinks and elides when
  // the header gets tight.
  titleRow->addWidget(title_, 1);
  titleRow->addWidget(recommended_);
  titleRow->addWidget(score_);
  subtitle_ = BurstProLabels::make(DS::Font::system(10.5), DS::System::secondaryLabel, header);
  identity->addLayout(titleRow);
  identity->addWidget(subtitle_);
  row->addLayout(identity, 1);

  // The keep toggle: success colours, changing on a spring.
  keptness_ = new DSSpringValue(DSAnimation::spring(0.16, 0.85), [this] {
    // The spring is created before the button it repaints, hence the check.
    if (keep_) keep_->update();
  }, this);
  keep_ = new PaintedButton([this](QPainter& p, const QRectF& r, const PaintedButton&) {
    // The colours follow the spring's value, not the store, so they blend during a toggle. Symbol
    // and text can't blend and flip at the halfway point.
    const qreal t = keptness_->value();
    const bool dark = Appearance::shared().isDark();
    const QColor green = DS::Color::success.resolve(dark);
    fillCapsule(p, r.adjusted(0.5, 0.5, -0.5, -0.5), mixed(DS::Color::controlFill.resolve(dark), withAlpha(green, 0.13), t));
    DSSurface::strokeInside(p, r, r.height() / 2, mixed(DS::Color::hairline.resolve(dark), withAlpha(green, 0.45), t), 0.9);
    const bool kept = t >= 0.5;
    SymbolRegistry::paint(p, QRectF(r.left() + 11, r.center().y() - 6, 12, 12),
                          kept ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                          mixed(DS::System::secondaryLabel.resolve(dark), green, t));
    p.setFont(keepFont());
    p.setPen(mixed(DS::System::label.resolve(dark), green, t));
    // Text starts at 28: 11 margin, 12 symbol and 5 gap. refresh uses the same 28 when it sizes
    // the button.
    p.drawText(QRectF(r.left() + 28, r.top(), r.width() - 28, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
               kept ? QStringLiteral("已保留") : QStringLiteral("保留此张"));
  }, header);
  keep_->setObjectName(QStringLiteral("burstPreview.keep"));
  keep_->setToolTip(QStringLiteral("勾选或取消保留当前照片（回车 / S）"));
  connect(keep_, &QAbstractButton::clicked, this, &BurstFramePreviewSheet::toggleCurrentKeep);
  keptCount_ = BurstProLabels::make(DS::Font::system(10.5, QFont::Medium, DS::Font::Design::Monospaced),
                                    DS::System::secondaryLabel, header);

  QWidget* navigation = navigationCapsule(header);
  navigation->setFixedHeight(27);
  auto* nav = new QHBoxLayout(navigation);
  nav->setContentsMargins(6, 1, 6, 1);
  nav->setSpacing(2);
  const auto chevron = [this, navigation](const QString& symbol, const QString& tip, int delta) {
    auto* b = new PaintedButton([symbol](QPainter& p, const QRectF& r, const PaintedButton&) {
      SymbolRegistry::paint(p, QRectF(r.center().x() - 5.5, r.center().y() - 5.5, 11, 11), symbol,
                            DS::System::label.current());
    }, navigation);
    b->setFixedSize(24, 25);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    connect(b, &QAbstractButton::clicked, this, [this, delta] { step(delta); });
    return b;
  };
  prev_ = chevron(QStringLiteral("chevron.left"), QStringLiteral("上一张（← / ↑）"), -1);
  position_ = BurstProLabels::make(DS::Font::system(11, QFont::DemiBold, DS::Font::Design::Monospaced),
                                   DS::System::secondaryLabel, navigation);
  // Texts narrower than this take the same room, so the arrows beside them don't shift while
  // stepping.
  position_->setMinimumWidth(42);
  position_->setAlignment(Qt::AlignCenter);
  next_ = chevron(QStringLiteral("chevron.right"), QStringLiteral("下一张（→ / ↓）"), 1);
  nav->addWidget(prev_);
  nav->addWidget(position_);
  nav->addWidget(next_);

  auto* reveal = headerButton(QStringLiteral("在文件管理器"), QStringLiteral("folder"), header);
  connect(reveal, &QPushButton::clicked, this, [this] {
    // The frame is looked up at the click, so the button follows the index and does nothing when
    // the group is gone or empty.
    if (const auto* f = currentFrame()) store_.revealInFileManager(f->filePath);
  });
  auto* close = headerButton(QString(), QStringLiteral("xmark"), header);
  close->setToolTip(QStringLiteral("关闭预览（空格 / Esc）"));
  close->setAccessibleName(QStringLiteral("关闭预览"));
  connect(close, &QPushButton::clicked, this, &BurstFramePreviewSheet::closeSheet);
  for (QWidget* w : std::initializer_list<QWidget*>{keep_, keptCount_, navigation, reveal, close}) row->addWidget(w);

  QWidget* divider = BurstProLabels::divider(this);

  stage_ = new BurstPreviewStage(*this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(header);
  layout->addWidget(divider);
  layout->addWidget(stage_, 1);

  // A keep change alters the header and badge but not the picture, so refresh is enough. Changed
  // groups can put another frame at the same index, so that handler also loads the image.
  connect(&store_, &NativeBurstsStore::keptPathsChanged, this, &BurstFramePreviewSheet::refresh);
  connect(&store_, &NativeBurstsStore::groupsChanged, this, [this] {
    refresh();
    loadCurrentImage();
  });
  // Sets the starting state without animation, so an already kept frame opens in its final
  // colours.
  keptness_->setTarget(isCurrentKept() ? 1 : 0, false);
  refresh();
  loadCurrentImage();
  preloadNeighbors();
}

QFont BurstFramePreviewSheet::keepFont() { return DS::Font::system(11.5, QFont::DemiBold); }

const BurstSequenceGroup* BurstFramePreviewSheet::group() const { return store_.group(groupID_); }

// Clamps on every read because the group can shrink while the sheet is open: index 7 in a group
// now holding 5 frames reads as 4. The stored index isn't rewritten. An empty or missing group
// also gives 0, so callers must test for frames before using it to index.
int BurstFramePreviewSheet::safeIndex() const {
  const auto* g = group();
  if (!g || g->frames.empty()) return 0;
  return std::clamp(currentIndex_, 0, int(g->frames.size()) - 1);
}

// The pointer refers to the store's data and isn't owned. Code here fetches it anew for each
// operation, and again after an asynchronous wait, instead of storing it.
const BurstFrameItem* BurstFramePreviewSheet::currentFrame() const {
  const auto* g = group();
  if (!g || g->frames.empty()) return nullptr;
  return &g->frames[std::size_t(safeIndex())];
}

bool BurstFramePreviewSheet::isCurrentKept() const {
  const auto* f = currentFrame();
  // A non-null frame implies a non-null group, so the dereference is reached just when it is
  // valid.
  return f && store_.keptPaths(*group()).contains(f->filePath);
}

QString BurstFramePreviewSheet::subtitleText() const {
  const auto* f = currentFrame();
  if (!f) return {};
  QStringList parts;
  for (const QString& part : {f->cameraModel.value_or(QString()), f->captureTime.value_or(QString()), f->sizeText()}) {
    // Absent or empty parts are dropped before joining, so no separator is left dangling.
    if (!part.isEmpty()) parts << part;
  }
  return parts.join(QStringLiteral(" · "));
}

QString BurstFramePreviewSheet::titleText() const {
  const auto* f = currentFrame();
  return f ? f->displayName() : QStringLiteral("连拍预览");
}

QString BurstFramePreviewSheet::positionText() const {
  const auto* g = group();
  const int count = g ? int(g->frames.size()) : 0;
  // Counts from 1 for the reader: index 2 of 5 frames reads "3 / 5", and a missing or empty group
  // "0 / 0".
  return QStringLiteral("%1 / %2").arg(count == 0 ? 0 : safeIndex() + 1).arg(count);
}

QString BurstFramePreviewSheet::keptCountText() const {
  const auto* g = group();
  return QStringLiteral("已留 %1/%2").arg(g ? store_.keptPaths(*g).size() : 0).arg(g ? g->frames.size() : 0);
}

void BurstFramePreviewSheet::step(int delta) {
  const auto* g = group();
  if (!g || g->frames.empty()) return;
  // Starts from the clamped index, so a stale stored one can't swallow steps. On the last of 5
  // frames, step(1) computes 5, is clamped back to 4 and returns without a reload; there is no
  // wrap-around.
  const int target = std::clamp(safeIndex() + delta, 0, int(g->frames.size()) - 1);
  if (target == safeIndex()) return;
  currentIndex_ = target;
  refresh();
  loadCurrentImage();
  preloadNeighbors();
}

void BurstFramePreviewSheet::toggleCurrentKeep() {
  const auto* f = currentFrame();
  if (!f) return;
  // Nothing is redrawn here: the display changes when the store emits keptPathsChanged, which is
  // connected to refresh. Both buttons and the key action take this route.
  store_.toggleKeep(groupID_, f->filePath);
}

// Rewrites the whole header from the store's current state and finishes with the stage. It
// tolerates a missing group or frame, so it can run after any store signal.
void BurstFramePreviewSheet::refresh() {
  const auto* f = currentFrame();
  const auto* g = group();
  const int count = g ? int(g->frames.size()) : 0;
  title_->setText(titleText());
  title_->setToolTip(titleText());
  recommended_->setVisible(f && f->isRecommended());
  const std::optional<QString> score = f ? f->scoreText() : std::nullopt;
  score_->setText(score.value_or(QString()));
  score_->setVisible(score.has_value());
  subtitle_->setText(subtitleText());
  const bool kept = isCurrentKept();
  // A toggle the user made springs; the next frame's state is shown as it is.
  keptness_->setTarget(kept ? 1 : 0, isVisible() && shownKeptPath_ == (f ? f->filePath : QString()) &&
                                         !Appearance::shared().reduceMotion());
  // Recorded after the comparison above, which needs the path from the previous refresh. Toggling
  // frame A twice compares A with A and springs; stepping from A to B compares A with B and jumps.
  shownKeptPath_ = f ? f->filePath : QString();
  const QString keepText = kept ? QStringLiteral("已保留") : QStringLiteral("保留此张");
  // Resized together with the text, as the two labels differ in width; 11 is the right margin.
  keep_->setFixedSize(int(std::ceil(28 + QFontMetricsF(keepFont()).horizontalAdvance(keepText) + 11)), 27);
  keep_->setAccessibleName(kept ? QStringLiteral("取消保留当前照片") : QStringLiteral("勾选保留当前照片"));
  keep_->update();
  keptCount_->setText(keptCountText());
  position_->setText(positionText());
  // Unlike the stage's arrows, which vanish at the ends, these stay in place and are disabled, so
  // the capsule keeps its shape.
  prev_->setEnabled(safeIndex() >= 1);
  next_->setEnabled(safeIndex() < count - 1);
  static_cast<BurstPreviewStage*>(stage_)->sync();
}

void BurstFramePreviewSheet::loadCurrentImage() {
  const auto* f = currentFrame();
  if (!f) return;
  const QUrl url = store_.thumbnailURL(f->filePath, kImageSize);
  // Returns before loadingPath_ is set, so a later call for this frame tries again.
  if (url.isEmpty()) return;
  // Skips a frame that is already loading or shown, which matters because each groupsChanged calls
  // this. If the load ended with a null image, both conditions are false and the next call
  // retries.
  if (loadingPath_ == f->filePath && (loading_ || !image_.isNull())) return;
  loadingPath_ = f->filePath;
  // The old picture is kept until the new one arrives, so stepping doesn't flash an empty stage;
  // loading counts for the spinner just when there is no picture at all.
  loading_ = image_.isNull();
  // Numbers the requests. Stepping quickly from A to B to C raises the count each time, so late
  // results for A and B no longer match and are dropped.
  const quint64 generation = ++loadGeneration_;
  QPointer<BurstFramePreviewSheet> self(this);
  // Values are passed as parameters, not captured, because a coroutine copies its parameters into
  // its own frame, while captures live in the temporary lambda, which is gone once this statement
  // ends.
  [](QPointer<BurstFramePreviewSheet> self, QUrl url, quint64 generation, QString path) -> QCoro::Task<> {
    const QImage image = co_await ThumbnailLoader::shared().image(url);
    // The sheet may have been closed and deleted during the wait, so the pointer is tested before
    // any member is read.
    if (!self || self->loadGeneration_ != generation) co_return;
    const auto* now = self->currentFrame();
    // The generation alone doesn't show that the group still has this frame at the current index,
    // so the path is compared as well.
    if (!now || now->filePath != path) co_return;
    self->image_ = image;
    self->loading_ = false;
    static_cast<BurstPreviewStage*>(self->stage_)->sync();
  }(self, url, generation, f->filePath);
  static_cast<BurstPreviewStage*>(stage_)->sync();
}

// Asks for the frames on either side, skipping indexes outside the group. The URLs are built with
// the same size as in loadCurrentImage, so a later step requests exactly what was prefetched.
void BurstFramePreviewSheet::preloadNeighbors() {
  const auto* g = group();
  if (!g) return;
  QList<QUrl> urls;
  for (const int offset : {-1, 1}) {
    const int i = safeIndex() + offset;
    if (i >= 0 && i < int(g->frames.size())) {
      const QUrl url = store_.thumbnailURL(g->frames[std::size_t(i)].filePath, kImageSize);
      if (!url.isEmpty()) urls << url;
    }
  }
  if (!urls.isEmpty()) ThumbnailLoader::shared().prefetch(urls);
}

void BurstFramePreviewSheet::syncKeyMonitor() {
  // Scope and handler are set before install, so the filter has both by the time it starts
  // receiving keys.
  keys_.setScope(this);
  keys_.setHandler([this](BurstKeyFilter::Action action) {
    switch (action) {
      case BurstKeyFilter::Action::Prev:
        step(-1);
        break;
      case BurstKeyFilter::Action::Next:
        step(1);
        break;
      case BurstKeyFilter::Action::ToggleKeep:
        toggleCurrentKeep();
        break;
      case BurstKeyFilter::Action::Close:
        // Leaving the handler first: closing deletes the sheet and its filter.
        QMetaObject::invokeMethod(this, &BurstFramePreviewSheet::closeSheet, Qt::QueuedConnection);
        break;
      default:
        break;
    }
  });
  keys_.install();
}

void BurstFramePreviewSheet::closeSheet() {
  // Stopped before accept, so no further key reaches a dialog that is going away. Accepting hides
  // it, and hideEvent calls stop a second time, which therefore has to be harmless.
  keys_.stop();
  accept();
}

void BurstFramePreviewSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Done at each show, since hiding stops the filter.
  syncKeyMonitor();
}

void BurstFramePreviewSheet::hideEvent(QHideEvent* event) {
  // Covers the ways of hiding that don't pass through closeSheet, such as the window's own close
  // button.
  keys_.stop();
  QDialog::hideEvent(event);
}

// The spring's present value, which lies between the two states while a toggle animates;
// isCurrentKept gives the settled answer.
qreal BurstFramePreviewSheet::keptness() const { return keptness_->value(); }

bool BurstFramePreviewSheet::stageShowsSpinner() const { return static_cast<BurstPreviewStage*>(stage_)->showsSpinner(); }
