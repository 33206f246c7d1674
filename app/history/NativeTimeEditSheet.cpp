/*
 * Lets the user set or shift the capture time of a list of photos, preview the change, apply it
 * and undo it. The choices live in the sheet's fields, and refreshStateTexts writes them into the
 * controls; preview, job and messages live in the store, whose changed signal runs refresh. The
 * buttons start an operation in the store without waiting for it. A reveal flag set just before
 * tells a later refresh to scroll to the outcome. Both refresh methods write to widgets of the
 * content and the footer, so these have to be built first.
 */
#include "NativeTimeEditSheet.h"

#include "HistoryPaint.h"
#include "HistoryPlainButton.h"
#include "NativeDurationWheel.h"
#include "NativeOffsetWheelCard.h"
#include "NativeTimeEditStore.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSClampedLabel.h"
#include "design/DSFocusRing.h"
#include "design/DSHairline.h"
#include "design/DSInk.h"
#include "design/DSSegmentedControl.h"
#include "design/DSSwitch.h"
#include "design/NativePageHeader.h"
#include "design/SymbolRegistry.h"

#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>

namespace {

using HistoryPaint::color;
using HistoryPaint::withAlpha;

// Error texts may be a reply's raw body: an HTML error page must not flood the sheet. Cut
// there, the text ends with "…".
constexpr qsizetype kMaxErrorChars = 2000;

// A text of 2000 characters passes whole; one of 2001 becomes its first 1999 plus the ellipsis, so
// the result never exceeds the limit.
QString capped(const QString& message) {
  return message.size() > kMaxErrorChars ? message.left(kMaxErrorChars - 1) + QChar(0x2026) : message;
}

// The message whole over as many lines as it needs: a run with no place to break (a path, an
// address) may break anywhere, as a label breaks only between words.
QString wrappable(const QString& message) {
  constexpr int kLongestRun = 24;
  QString out;
  // Room for one break per 24 characters. An unbroken run of 50 gets two, before its 25th and its
  // 49th character, so 52 are reserved.
  out.reserve(message.size() + message.size() / kLongestRun);
  int run = 0;
  for (const QChar c : message) {
    // Surrogate halves also lie above this bound and reset the run, so no break can fall inside a
    // pair.
    run = c.isSpace() || c.unicode() >= 0x2E80 ? 0 : run + 1;  // CJK breaks between any two characters
    if (run > kLongestRun) {
      out += QChar(0x200B);  // a zero-width space: a place to break, nothing to see
      run = 1;
    }
    out += c;
  }
  return out;
}

// The label is made without a parent; the layout it is added to gives it one, and that parent then
// deletes it.
QLabel* text(const QString& content, qreal size, QFont::Weight weight = QFont::Normal,
             const DynamicColor& tone = DS::System::label, DS::Font::Design design = DS::Font::Design::Default) {
  auto* l = new QLabel(content);
  l->setFont(DS::Font::system(size, weight, design));
  DSInk::set(l, tone);
  return l;
}

QLabel* sectionLabel(const QString& title) { return text(title, 10.5, QFont::DemiBold, DS::System::secondaryLabel); }

QWidget* divider() { return new DSHairline; }

// A panel filled with the primary text colour at a faint opacity.
class Panel : public QWidget {
 public:
  Panel(qreal opacity, qreal radius) : opacity_(opacity), radius_(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(color(DS::System::label), opacity_));
    p.drawRoundedRect(QRectF(rect()), radius_, radius_);
  }

 private:
  qreal opacity_;
  qreal radius_;
};

// A plain button drawn as its label on a tinted rounded rectangle, with an optional symbol.
class TintedButton : public QPushButton {
 public:
  TintedButton(const QString& title, const QString& symbol, const DynamicColor& tint, qreal fontSize, int height,
               int padding, qreal radius, bool capsule = false)
      : QPushButton(title), symbol_(symbol), tint_(tint), padding_(padding), radius_(radius), capsule_(capsule) {
    // Sizes from 12 up are semi-bold, smaller ones medium.
    setFont(DS::Font::system(fontSize, fontSize >= 12 ? QFont::DemiBold : QFont::Medium));
    setFixedHeight(height);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab, never taken by a click; the ring follows the button's outline.
    setFocusPolicy(Qt::TabFocus);
    // Inside a dialog, an auto-default button could be pressed by the Return key.
    setAutoDefault(false);
    DSFocusRing::setShape(this, capsule ? DSFocusRing::kCapsule : radius);
    DSActivitySpinner::configure(spin_);
    // Each step of the spinner's animation asks for a repaint; paintEvent reads the current angle
    // from it.
    connect(&spin_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  }
  void setSymbol(const QString& symbol) {
    symbol_ = symbol;
    updateGeometry();
    update();
  }
  // A small spinner in place of the symbol.
  void setBusy(bool busy) {
    if (!DSActivitySpinner::setTurning(spin_, busy)) return;
    updateGeometry();
    update();
  }
  bool isBusy() const { return spin_.state() == QAbstractAnimation::Running; }
  // A fill of its own in place of the tint's.
  void setFill(const DynamicColor& fill) {
    fill_ = fill;
    update();
  }
  QSize sizeHint() const override {
    // pixelSize() is -1 for a font sized in points, and 12 stands in then. paintEvent does the
    // same, so the space reserved fits the glyph drawn.
    const qreal side = font().pixelSize() > 0 ? font().pixelSize() : 12;
    const qreal symbolWidth = symbol_.isEmpty() && !isBusy() ? 0 : side + 6;
    // Measured with the painter's own font, CJK fallback included, and a little slack.
    const qreal textWidth = HistoryPaint::textWidth(text(), font());
    // Has to agree with the layout in paintEvent: a text 80 wide with a symbol of 12 and a padding
    // of 14 needs 80 + 18 + 28 + 4 = 130. If this fell short, the end of the label would be cut
    // off.
    return QSize(static_cast<int>(std::ceil(textWidth + symbolWidth + 2 * padding_ + 4)), height());
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = color(tint_);
    if (!capsule_ || tint_.resolve(false) != DS::System::label.resolve(false)) {
      // The outline has an opacity of 0.3 for the accent, 0.27 for another tint and 0 for a
      // capsule. Tints are compared through resolve(false) on both sides, so the answer does not
      // depend on the appearance showing.
      p.setPen(QPen(withAlpha(c, capsule_ ? 0 : 0.3 * (tint_.resolve(false) == DS::Color::accent.resolve(false) ? 1 : 0.9)), 1));
    } else {
      p.setPen(Qt::NoPen);
    }
    // The apply button on the accent at 0.15, the undo on orange at 0.1; a capsule faintly.
    const bool accent = tint_.resolve(false) == DS::Color::accent.resolve(false);
    const qreal fill = capsule_ ? 0.05 : (accent ? 0.15 : 0.1);
    // A fill of its own is used as it is and shows no pressed state. Otherwise pressing adds 0.08,
    // which takes the accent from 0.15 to 0.23.
    p.setBrush(fill_ ? color(*fill_) : withAlpha(c, fill + (isDown() ? 0.08 : 0)));
    // Applies to all that is drawn from here on, so outline, fill, symbol and label fade together.
    if (!isEnabled()) p.setOpacity(0.45);
    const qreal r = capsule_ ? height() / 2.0 : radius_;
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    const QColor ink = capsule_ ? color(DS::System::label) : c;
    QRectF area = QRectF(rect()).adjusted(padding_, 0, -padding_, 0);
    if (isBusy() || !symbol_.isEmpty()) {
      const qreal side = font().pixelSize() > 0 ? font().pixelSize() : 12;
      const QRectF glyph(area.left(), (height() - side) / 2, side, side);
      if (isBusy()) {
        DSActivitySpinner::paint(p, glyph, ink, spin_.currentValue().toInt());
      } else {
        SymbolRegistry::paint(p, glyph, symbol_, ink);
      }
      area.setLeft(area.left() + side + 6);
    }
    p.setPen(ink);
    p.setFont(font());
    p.drawText(area, Qt::AlignVCenter | Qt::AlignLeft, text());
  }

 private:
  QString symbol_;
  DynamicColor tint_;
  std::optional<DynamicColor> fill_;
  int padding_;
  qreal radius_;
  bool capsule_;
  QVariantAnimation spin_;
};

// The footer's bar material.
class BarSurface : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), color(DS::Color::barSurface));
  }
};

// Works on its own copy, as replace() changes the string in place; the "T" between date and time
// becomes a space.
QString finishedText(QString finishedAt) { return finishedAt.replace(QLatin1Char('T'), QLatin1Char(' ')); }

}  // namespace

// ---- sample card

TimeEditSampleCard::TimeEditSampleCard(QWidget* parent) : QWidget(parent) {
  // The width follows the sheet while the height is set by the number of rows, in setSamples.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// This and rowHeight are used by both sizeHint and paintEvent, so the rows drawn fill exactly the
// height reserved.
qreal TimeEditSampleCard::headerHeight() const { return 14 + DS::Font::lineHeight(DS::Font::system(9.5)); }
qreal TimeEditSampleCard::rowHeight() const { return 12 + DS::Font::lineHeight(DS::Font::system(10.5)); }

// Replaces the rows shown and keeps at most kShownSamples of them, whatever the length of the list
// passed in.
void TimeEditSampleCard::setSamples(std::vector<TimeEditSample> samples) {
  if (samples.size() > static_cast<std::size_t>(NativeTimeEditSheet::kShownSamples)) {
    samples.resize(NativeTimeEditSheet::kShownSamples);
  }
  samples_ = std::move(samples);
  updateGeometry();
  // The vertical policy is fixed, so a new number of rows needs its height set here; an empty list
  // leaves the header line alone.
  setFixedHeight(sizeHint().height());
  update();
}

QSize TimeEditSampleCard::sizeHint() const {
  return QSize(400, static_cast<int>(std::ceil(headerHeight() + rowCount() * rowHeight())));
}

// The text of one cell: column 0 is the file name, 1 the old time, any other the new one. The row
// must exist, as at() throws otherwise.
QString TimeEditSampleCard::cellText(int row, int column) const {
  const TimeEditSample& s = samples_.at(static_cast<std::size_t>(row));
  if (column == 0) return s.fileName;
  if (column == 1) return s.before.isEmpty() ? QStringLiteral("无拍摄时间") : s.before;
  // Tested before the new time, so a skipped sample reads as skipped even if it carries one.
  if (s.isSkipped()) return QStringLiteral("跳过");
  return s.after.isEmpty() ? QStringLiteral("—") : s.after;
}

void TimeEditSampleCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor primary = color(DS::System::label);
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(withAlpha(primary, 0.07), 1));
  p.setBrush(withAlpha(primary, 0.03));
  p.drawRoundedRect(frame, 9, 9);
  // What remains after 10 at each side, two time columns and two gaps of 8. Adding it all up
  // again, the last column ends 10 short of the right edge.
  const qreal nameWidth = width() - 20 - 2 * kTimeColumn - 16;
  const qreal oldX = 10 + nameWidth + 8;
  const qreal newX = oldX + kTimeColumn + 8;
  const QFont header = DS::Font::system(9.5, QFont::DemiBold);
  const QColor secondary = color(DS::System::secondaryLabel);
  const qreal headY = headerHeight() / 2;
  HistoryPaint::text(p, {10, headY}, QStringLiteral("文件"), header, secondary, nameWidth);
  HistoryPaint::text(p, {oldX, headY}, QStringLiteral("修改前"), header, secondary, kTimeColumn);
  HistoryPaint::text(p, {newX, headY}, QStringLiteral("修改后"), header, secondary, kTimeColumn);
  const QFont name = DS::Font::system(10.5);
  const QFont mono = DS::Font::system(9.5, QFont::Normal, DS::Font::Design::Monospaced);
  for (int i = 0; i < rowCount(); ++i) {
    const TimeEditSample& s = samples_[static_cast<std::size_t>(i)];
    const qreal top = headerHeight() + i * rowHeight();
    const qreal y = top + rowHeight() / 2;
    if (i > 0) {
      p.setPen(QPen(withAlpha(primary, 0.08), 1));
      p.drawLine(QPointF(10, top), QPointF(width() - 10, top));
    }
    // Cut in the middle, a long name keeps its beginning and its extension.
    HistoryPaint::text(p, {10, y}, cellText(i, 0), name, primary, nameWidth, Qt::ElideMiddle);
    HistoryPaint::text(p, {oldX, y}, cellText(i, 1), mono, s.before.isEmpty() ? color(DS::System::tertiaryLabel) : secondary,
                       kTimeColumn);
    HistoryPaint::text(p, {newX, y}, cellText(i, 2), mono, s.isSkipped() ? color(DS::System::orange) : primary,
                       kTimeColumn);
  }
}

// ---- sheet

NativeTimeEditSheet::NativeTimeEditSheet(QStringList paths, int groupCount, QUrl baseUrl, std::function<void()> onClose,
                                         Clock* clock, QWidget* parent)
    : QWidget(parent),
      paths_(std::move(paths)),
      groupCount_(groupCount),
      onClose_(std::move(onClose)),
      store_(new NativeTimeEditStore(std::move(baseUrl), clock)) {
  // The clock is read once, so date, hour and minute belong to one moment even around midnight. It
  // happens before the widgets are built because the date field starts from targetDate_.
  const QDateTime now = QDateTime::currentDateTime();
  targetDate_ = now.date();
  targetHour_ = now.time().hour();
  targetMinute_ = now.time().minute();

  setFixedSize(kSize);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader());
  column->addWidget(divider());
  scroll_ = new QScrollArea;
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidget(buildContent());
  // The scroll area's viewport and content leave their background unpainted, so the fill from the
  // sheet's own paintEvent shows through.
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->widget()->setAutoFillBackground(false);
  column->addWidget(scroll_, 1);
  column->addWidget(divider());
  column->addWidget(buildFooter());

  connect(store_, &NativeTimeEditStore::changed, this, &NativeTimeEditSheet::refresh);
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
  // Comes after the three build calls, since it writes into the controls and, through refresh,
  // into the footer's buttons.
  refreshStateTexts();
  refresh();
}

// The store was given no parent in the constructor, so Qt does not delete it along with the
// sheet's widgets.
NativeTimeEditSheet::~NativeTimeEditSheet() {
  // A running apply follows its job to the end; the store goes when its work is done.
  store_->releaseWhenIdle();
}

QWidget* NativeTimeEditSheet::buildHeader() {
  auto* header = new NativePageHeader(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("批量修改拍摄时间"),
                                      subtitle());
  auto* closeCircle = new TintedButton(QString(), QStringLiteral("xmark"), DS::System::label, 11, 26, 7, 13, true);
  // As wide as it is high, the capsule becomes a circle. With no title to read out, the accessible
  // name below tells what the button does.
  closeCircle->setFixedWidth(26);
  closeCircle->setFill(DS::Color::subtleFill);
  closeCircle->setToolTip(QStringLiteral("关闭"));
  closeCircle->setAccessibleName(QStringLiteral("关闭"));
  // The sheet only reports the wish to close, here and at the footer's button; taking it off the
  // screen is up to the callback.
  connect(closeCircle, &QPushButton::clicked, this, [this] {
    if (onClose_) onClose_();
  });
  header->addTrailing(closeCircle);
  return header;
}

QString NativeTimeEditSheet::subtitle() const {
  const QLocale locale;
  return locale.toString(groupCount_) + QStringLiteral(" 组 · ") + locale.toString(paths_.size()) +
         QStringLiteral(" 个文件 · 本地原图");
}

// Creates the sections from top to bottom and connects their controls. Labels that depend on state
// start empty, and the two refresh methods fill them and decide which sections show.
QWidget* NativeTimeEditSheet::buildContent() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(18);

  // Mode.
  auto* mode = new QVBoxLayout;
  mode->setSpacing(8);
  mode->addWidget(sectionLabel(QStringLiteral("修改方式")));
  QVariantList modes;
  // The control carries its values as QVariant, so each mode travels as an int and is cast back in
  // the title function and in the selection handler. A selection set from code has to be an int as
  // well.
  for (const TimeEditMode m : TimeEditModes::allCases) modes << QVariant::fromValue(static_cast<int>(m));
  modeControl_ = new DSSegmentedControl(
      modes, [](const QVariant& v) { return TimeEditModes::title(static_cast<TimeEditMode>(v.toInt())); });
  modeControl_->setControlHeight(28);
  modeControl_->setEqualWidth(true);
  modeControl_->setAccentSelection(false);
  modeControl_->setAccessibilityLabel(QStringLiteral("修改方式"));
  // Selected before the connection is made, so the initial value does not call setMode.
  modeControl_->setSelection(static_cast<int>(mode_));
  connect(modeControl_, &DSSegmentedControl::selectionChanged, this,
          [this](const QVariant& v) { setMode(static_cast<TimeEditMode>(v.toInt())); });
  mode->addWidget(modeControl_);
  modeDescription_ = text(QString(), 11, QFont::Normal, DS::System::secondaryLabel);  // the caption size
  mode->addWidget(modeDescription_);
  column->addLayout(mode);

  // Set section.
  setSection_ = new Panel(0.025, 10);
  auto* setColumn = new QVBoxLayout(setSection_);
  setColumn->setContentsMargins(14, 14, 14, 14);
  setColumn->setSpacing(12);
  auto* setRow = new QHBoxLayout;
  setRow->setSpacing(20);
  auto* dateColumn = new QVBoxLayout;
  dateColumn->setSpacing(8);
  dateColumn->addWidget(sectionLabel(QStringLiteral("日期")));
  dateEdit_ = new QDateEdit(targetDate_);
  dateEdit_->setLocale(QLocale(QLocale::Chinese, QLocale::China));
  dateEdit_->setDisplayFormat(QStringLiteral("yyyy/M/d"));
  dateEdit_->setCalendarPopup(true);
  // Besides storing the day, this has to renew the target line, which refreshStateTexts builds
  // from all three parts.
  connect(dateEdit_, &QDateEdit::dateChanged, this, [this](QDate day) {
    targetDate_ = day;
    refreshStateTexts();
  });
  dateColumn->addWidget(dateEdit_);
  auto* todayRow = new QHBoxLayout;
  todayRow->setSpacing(8);
  today_ = new TintedButton(QStringLiteral("今天"), QString(), DS::System::label, 10, 24, 9, 12, true);
  connect(today_, &QPushButton::clicked, this, [this] {
    // Sets hour and minute to the present along with the date, all from one reading of the clock.
    const QDateTime now = QDateTime::currentDateTime();
    setTarget(now.date(), now.time().hour(), now.time().minute());
  });
  todayRow->addWidget(today_);
  todayRow->addWidget(text(QStringLiteral("时间用右侧滚轮"), 9.5, QFont::Normal, DS::System::tertiaryLabel));
  todayRow->addStretch();
  dateColumn->addLayout(todayRow);
  dateColumn->addStretch();
  setRow->addLayout(dateColumn);
  setRow->addStretch();
  auto* timeColumn = new QVBoxLayout;
  timeColumn->setSpacing(8);
  timeColumn->addWidget(sectionLabel(QStringLiteral("时间")));
  auto* wheels = new QHBoxLayout;
  wheels->setSpacing(4);
  hourWheel_ = new NativeDurationWheel(QStringLiteral("时"), 0, 23);
  minuteWheel_ = new NativeDurationWheel(QStringLiteral("分"), 0, 59);
  auto* colon = text(QStringLiteral(":"), 16, QFont::DemiBold, DS::System::secondaryLabel, DS::Font::Design::Rounded);
  colon->setContentsMargins(0, 18, 0, 0);
  wheels->addWidget(hourWheel_);
  wheels->addWidget(colon);
  wheels->addWidget(minuteWheel_);
  // Each wheel supplies its own part and passes the other two on from the fields, so turning the
  // hour leaves the date and the minute alone.
  connect(hourWheel_, &NativeDurationWheel::valueChanged, this, [this](int h) { setTarget(targetDate_, h, targetMinute_); });
  connect(minuteWheel_, &NativeDurationWheel::valueChanged, this,
          [this](int m) { setTarget(targetDate_, targetHour_, m); });
  timeColumn->addLayout(wheels);
  setRow->addLayout(timeColumn);
  setColumn->addLayout(setRow);
  setSummary_ = text(QString(), 11, QFont::Medium, DS::System::label, DS::Font::Design::Rounded);
  setColumn->addWidget(setSummary_);
  setColumn->addWidget(text(QStringLiteral("适用于相机日期或时区错误。"), 9.5, QFont::Normal, DS::System::secondaryLabel));
  column->addWidget(setSection_);

  // Offset card.
  offsetCard_ = new NativeOffsetWheelCard;
  connect(offsetCard_, &NativeOffsetWheelCard::valuesChanged, this, [this](bool earlier, int d, int h, int m) {
    // The fields are taken over before anything is refreshed, because refreshStateTexts writes
    // them back into the card; old values there would undo the user's change.
    offsetEarlier_ = earlier;
    days_ = d;
    hours_ = h;
    minutes_ = m;
    refreshStateTexts();
    refresh();
  });
  column->addWidget(offsetCard_);

  // Options: the switch after its two-line label.
  auto* options = new QHBoxLayout;
  options->setSpacing(12);
  auto* toggle = new QHBoxLayout;
  toggle->setSpacing(8);
  auto* toggleLabel = new QVBoxLayout;
  toggleLabel->setSpacing(2);
  toggleLabel->addWidget(text(QStringLiteral("同时修改文件时间"), 11.5, QFont::Medium));
  toggleLabel->addWidget(text(QStringLiteral("同步更新文件管理器中的文件修改日期。"), 9.5, QFont::Normal, DS::System::secondaryLabel));
  toggle->addLayout(toggleLabel);
  fileTime_ = new DSSwitch(QString());
  fileTime_->setAccessibleName(QStringLiteral("同时修改文件时间"));
  fileTime_->setAccessibleDescription(QStringLiteral("同步更新文件管理器中的文件修改日期。"));
  fileTime_->setChecked(updateFileTime_);
  // Nothing else on the sheet depends on this choice, so it is just stored until startPreview or
  // startApply passes it on.
  connect(fileTime_, &QAbstractButton::toggled, this, [this](bool on) { updateFileTime_ = on; });
  toggle->addWidget(fileTime_, 0, Qt::AlignVCenter);
  options->addLayout(toggle);
  options->addStretch();
  auto* badge = new TintedButton(QStringLiteral("原图 EXIF"), QStringLiteral("checkmark.shield"), DS::System::label,
                                 9.5, 24, 8, 12, true);
  // Kept enabled because paintEvent would draw a disabled button at an opacity of 0.45; clicks are
  // let through by the attribute below instead.
  badge->setEnabled(true);
  badge->setAttribute(Qt::WA_TransparentForMouseEvents);
  badge->setFocusPolicy(Qt::NoFocus);  // a mark, not a control
  options->addWidget(badge, 0, Qt::AlignTop);
  column->addLayout(options);

  // Preview.
  auto* preview = new QVBoxLayout;
  preview->setSpacing(9);
  auto* previewTitle = new QHBoxLayout;
  previewTitle->addWidget(sectionLabel(QStringLiteral("修改前后预览")));
  previewTitle->addStretch();
  previewButton_ = new HistoryPlainButton(QStringLiteral("读取前后时间"), QStringLiteral("eye"), DS::Color::accent,
                                         DS::Font::system(10.5, QFont::Medium));
  connect(previewButton_, &QAbstractButton::clicked, this, &NativeTimeEditSheet::startPreview);
  previewTitle->addWidget(previewButton_);
  preview->addLayout(previewTitle);
  samples_ = new TimeEditSampleCard;
  preview->addWidget(samples_);
  countLine_ = text(QString(), 9.5, QFont::Normal, DS::System::secondaryLabel);
  preview->addWidget(countLine_);
  placeholder_ = text(QStringLiteral("先预览前 7 张样本，确认无误再修改（不改动系统相册）。"), 10.5, QFont::Normal,
                      DS::System::secondaryLabel);
  placeholder_->setWordWrap(true);
  placeholder_->setContentsMargins(14, 14, 14, 14);
  placeholder_->setAutoFillBackground(false);
  // refresh shows and hides this panel through the label's parentWidget(), so the label has to
  // stay its direct child.
  auto* placeholderPanel = new Panel(0.03, 9);
  auto* placeholderLayout = new QVBoxLayout(placeholderPanel);
  placeholderLayout->setContentsMargins(0, 0, 0, 0);
  placeholderLayout->addWidget(placeholder_);
  preview->addWidget(placeholderPanel);
  column->addLayout(preview);

  // Result.
  result_ = new Panel(0.035, 10);
  auto* resultColumn = new QVBoxLayout(result_);
  resultColumn->setContentsMargins(14, 14, 14, 14);
  resultColumn->setSpacing(8);
  auto* resultHead = new QHBoxLayout;
  resultTitle_ = text(QString(), 12, QFont::DemiBold);
  resultPercent_ = text(QString(), 10, QFont::Medium, DS::System::secondaryLabel, DS::Font::Design::Monospaced);
  resultHead->addWidget(resultTitle_);
  resultHead->addStretch();
  resultHead->addWidget(resultPercent_);
  resultColumn->addLayout(resultHead);
  resultBar_ = new QProgressBar;
  // The same bounds to which refresh clamps the job's percentage.
  resultBar_->setRange(0, 100);
  resultBar_->setTextVisible(false);
  resultBar_->setFixedHeight(6);
  resultColumn->addWidget(resultBar_);
  resultCounts_ = text(QString(), 9.5, QFont::Normal, DS::System::secondaryLabel);
  resultColumn->addWidget(resultCounts_);
  // Held to two lines, unlike the error line below the panel, which wraps over as many as it
  // needs.
  resultError_ = new DSClampedLabel(QString(), DS::Font::system(10), DS::Color::danger, 2);
  resultColumn->addWidget(resultError_);
  column->addWidget(result_);

  error_ = text(QString(), 11, QFont::Normal, DS::Color::danger);
  error_->setWordWrap(true);
  // Lets the user select a message with the mouse and copy it.
  error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(error_);
  // Takes up the spare height, so short content stays at the top and its sections are not pulled
  // apart.
  column->addStretch();
  return content;
}

QWidget* NativeTimeEditSheet::buildFooter() {
  auto* footer = new BarSurface;
  footer->setFixedHeight(58);
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(22, 0, 22, 0);
  row->setSpacing(10);
  notice_ = new DSClampedLabel(QString(), DS::Font::system(10.5), DS::System::secondaryLabel, 1);
  // The notice gets all the spare width, which keeps the buttons at the right edge whether or not
  // the undo button shows.
  row->addWidget(notice_, 1);
  undo_ = new TintedButton(QStringLiteral("撤销本次修改"), QStringLiteral("arrow.uturn.backward"), DS::System::orange, 11.5,
                           30, 12, 8);
  connect(undo_, &QPushButton::clicked, this, &NativeTimeEditSheet::startUndo);
  row->addWidget(undo_);
  close_ = new HistoryPlainButton(QStringLiteral("关闭"), QString(), DS::System::secondaryLabel, DS::Font::system(11.5));
  connect(close_, &QAbstractButton::clicked, this, [this] {
    if (onClose_) onClose_();
  });
  row->addWidget(close_);
  // Made without a title: refresh writes it, as it changes with the number of files and while an
  // edit runs.
  apply_ = new TintedButton(QString(), QStringLiteral("checkmark"), DS::Color::accent, 12, 32, 14, 8);
  connect(apply_, &QPushButton::clicked, this, &NativeTimeEditSheet::startApply);
  row->addWidget(apply_);
  return footer;
}

void NativeTimeEditSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
}

// ---- state

QDateTime NativeTimeEditSheet::targetMoment(QDate day, int hour, int minute, const QTimeZone& zone) {
  // Values out of range are pulled to the nearest valid one, so hour 24 becomes 23; an invalid day
  // or zone gives an invalid result.
  hour = std::clamp(hour, 0, 23);
  minute = std::clamp(minute, 0, 59);
  if (!day.isValid() || !zone.isValid()) return {};
  // The wall time as seconds, and the instants in the zone that show it.
  const qint64 wall = QDateTime(day, QTime(hour, minute), Qt::UTC).toSecsSinceEpoch();
  // An offset counts only if the instant computed from it really has that offset. Where clocks go
  // back from 03:00 to 02:00, from +2 to +1 hours, 02:30 fits both 00:30 and 01:30 UTC, and the
  // earlier instant is taken.
  std::optional<qint64> first;
  // The wall time read as UTC is off by the zone's own offset, which is less than a day. Two days
  // to each side therefore reach past a change near that time and give the offsets before and
  // after it.
  for (const qint64 probe : {wall - 2 * 86400, wall, wall + 2 * 86400}) {
    const int offset = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(probe, Qt::UTC));
    const qint64 instant = wall - offset;
    if (zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(instant, Qt::UTC)) == offset) {
      first = first ? std::min(*first, instant) : instant;
    }
  }
  if (!first) {
    // In a gap: the clocks jumped over this time; take the first time after the jump.
    const int before = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(wall - 2 * 86400, Qt::UTC));
    // The larger offset starts the search ahead of the jump. Where 02:00 jumps to 03:00, from +1
    // to +2 hours, 02:30 less 2 hours and a second is 00:29:59 UTC; the next transition is at
    // 01:00 UTC, shown as 03:00.
    const int after = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(wall + 2 * 86400, Qt::UTC));
    const QTimeZone::OffsetData jump =
        zone.nextTransition(QDateTime::fromSecsSinceEpoch(wall - std::max(before, after) - 1, Qt::UTC));
    // Without a further transition in the zone's data there is no jump to land on, and the result
    // stays invalid.
    if (!jump.atUtc.isValid()) return {};
    first = jump.atUtc.toSecsSinceEpoch();
  }
  return QDateTime::fromSecsSinceEpoch(*first, zone);
}

QDateTime NativeTimeEditSheet::targetMoment() const {
  const QDateTime moment = targetMoment(targetDate_, targetHour_, targetMinute_, QTimeZone::systemTimeZone());
  // If the search finds nothing, Qt's own handling of local time decides.
  return moment.isValid() ? moment : QDateTime(targetDate_, QTime(targetHour_, targetMinute_));
}

// Parts of zero are left out: earlier by 1 day, 0 hours and 30 minutes gives "提前 1 天 30 分钟". With
// all three at zero the direction is dropped too, and the text says that no offset is set.
QString NativeTimeEditSheet::offsetSummary(bool earlier, int days, int hours, int minutes) {
  const QLocale locale;
  QStringList parts;
  if (days >= 1) parts << locale.toString(days) + QStringLiteral(" 天");
  if (hours > 0) parts << locale.toString(hours) + QStringLiteral(" 小时");
  if (minutes > 0) parts << locale.toString(minutes) + QStringLiteral(" 分钟");
  if (parts.isEmpty()) return QStringLiteral("未设置偏移");
  return (earlier ? QStringLiteral("提前") : QStringLiteral("延后")) + QLatin1Char(' ') + parts.join(QLatin1Char(' '));
}

QString NativeTimeEditSheet::setSummary(const QDateTime& moment) {
  return QLocale(QLocale::Chinese, QLocale::China).toString(moment, QStringLiteral("yyyy年M月d日 HH:mm"));
}

void NativeTimeEditSheet::setMode(TimeEditMode mode) {
  // mode_ changes before the control is set below, so if the control reports that selection back,
  // the call ends here.
  if (mode == mode_) return;
  mode_ = mode;
  modeControl_->setSelection(static_cast<int>(mode));
  store_->resetJob();
  refreshStateTexts();
  refresh();
}

// Takes all three parts at once, so the texts are refreshed once per change. Nothing is checked
// here; targetMoment clamps the hour and the minute when it computes.
void NativeTimeEditSheet::setTarget(QDate day, int hour, int minute) {
  targetDate_ = day;
  targetHour_ = hour;
  targetMinute_ = minute;
  refreshStateTexts();
}

// Writes the sheet's fields into the controls and renews the texts derived from them. To be called
// after any change to the mode, the target or the offset.
void NativeTimeEditSheet::refreshStateTexts() {
  const bool set = mode_ == TimeEditMode::set;
  modeDescription_->setText(set ? QStringLiteral("将所有选中照片统一改到同一个时间。")
                                : QStringLiteral("选择提前或延后，按天、小时、分钟整体偏移。"));
  setSection_->setVisible(set);
  offsetCard_->setVisible(!set);
  {
    // Without the blocker, setDate would emit dateChanged, whose handler calls this method again.
    // The braces end the blocking right after, so the user's own changes are heard.
    const QSignalBlocker blockDate(dateEdit_);
    dateEdit_->setDate(targetDate_);
  }
  hourWheel_->setValue(targetHour_);
  minuteWheel_->setValue(targetMinute_);
  // Shows the computed moment and not the raw fields: 02:30 on a day whose clocks jump from 02:00
  // to 03:00 reads as 03:00, the value that preview and apply send.
  setSummary_->setText(QStringLiteral("目标：") + setSummary(targetMoment()));
  offsetCard_->setValues(offsetEarlier_, days_, hours_, minutes_);
  offsetCard_->setSummary(offsetSummary(offsetEarlier_, days_, hours_, minutes_), isNeutral());
  // buildFooter creates the apply button last, so once it exists the widgets that refresh touches
  // do too.
  if (apply_) refresh();
}

// Sets the widgets from the store's present state, whatever it was before, so it may run at any
// time after construction.
void NativeTimeEditSheet::refresh() {
  const NativeTimeEditStore& s = *store_;
  previewButton_->setText(s.isPreviewing() ? QStringLiteral("读取中…") : QStringLiteral("读取前后时间"));
  previewButton_->setBusy(s.isPreviewing());
  // Held back during an edit as well, so no preview can be started while the files are being
  // changed.
  previewButton_->setEnabled(!s.isPreviewing() && !s.isApplying());

  const auto& preview = s.preview();
  samples_->setVisible(preview.has_value());
  countLine_->setVisible(preview.has_value());
  placeholder_->parentWidget()->setVisible(!preview);
  if (preview) {
    samples_->setSamples(preview->samples);
    const QLocale locale;
    QString counts = QStringLiteral("有效 ") + locale.toString(preview->valid) + QStringLiteral(" 个 · 跳过 ") +
                     locale.toString(preview->skipped) + QStringLiteral(" 个");
    // The count is optional; when it is absent or 0 the addition is left out and the line ends
    // with the skipped files.
    if (preview->willSkip && *preview->willSkip >= 1) {
      counts += QStringLiteral(" · 其中 %1 个没有可读时间").arg(*preview->willSkip);
    }
    countLine_->setText(counts);
  }

  const auto& job = s.job();
  result_->setVisible(job.has_value());
  if (job) {
    // Three outcomes: still running, "done", and any other status, which gets the neutral title
    // for an edit that has ended.
    resultTitle_->setText(job->isRunning()                     ? QStringLiteral("正在修改…")
                          : job->status == QLatin1String("done") ? QStringLiteral("修改完成")
                                                                 : QStringLiteral("修改结束"));
    resultPercent_->setText(QString::number(job->percent) + QLatin1Char('%'));
    // The bar is held to its range while the text above shows the number as reported: 104 would
    // read "104%" beside a full bar.
    resultBar_->setValue(static_cast<int>(std::clamp<qint64>(job->percent, 0, 100)));
    DSInk::set(resultBar_, job->status == QLatin1String("done") ? DS::Color::success : DS::System::orange,
               QPalette::Highlight);
    QStringList counts{QStringLiteral("成功 %1").arg(job->succeeded), QStringLiteral("失败 %1").arg(job->failed)};
    if (job->skipped >= 1) counts << QStringLiteral("跳过 %1").arg(job->skipped);
    if (!job->finishedAt.isEmpty()) counts << finishedText(job->finishedAt);
    resultCounts_->setText(counts.join(QStringLiteral("   ")));
    // A job can carry its own error beside its counts; it shows in the result panel, apart from
    // the store's message below.
    resultError_->setVisible(!job->error.isEmpty());
    resultError_->setText(capped(job->error));
  }

  error_->setVisible(s.errorMessage().has_value());
  // Cut first and given its break points after, so the zero-width spaces do not use up the limit.
  // Without a message the hidden label is emptied.
  error_->setText(wrappable(capped(s.errorMessage().value_or(QString()))));
  notice_->setText(s.notice().value_or(QString()));

  undo_->setVisible(job && job->canUndo);
  // The button follows canUndo for being shown, and is disabled while an undo or another edit
  // runs.
  undo_->setEnabled(!s.isUndoing() && !s.isApplying());
  // buildFooter creates both undo_ and apply_ as TintedButton, which is what makes this cast and
  // the one below valid.
  static_cast<TintedButton*>(undo_)->setBusy(s.isUndoing());

  // The samples, the result and the error line sit below the setting, out of view in a sheet of
  // this height: what an operation brings shows once it arrives.
  if (revealPreview_ && !s.isPreviewing()) {
    // Cleared before scrolling, so later refreshes leave the position the user has scrolled to
    // alone.
    revealPreview_ = false;
    if (s.errorMessage()) {
      reveal({error_});
    } else if (preview) {
      // The samples come last, so if both do not fit the view, they decide where the scrolling
      // ends.
      reveal({countLine_, samples_});
    }
  }
  // Fires as soon as a job exists, so its progress is in view while it runs. An edit that failed
  // before any job came about shows the error line instead, once the store has stopped applying.
  if (revealResult_ && (job || (!s.isApplying() && s.errorMessage()))) {
    revealResult_ = false;
    reveal({job ? result_ : error_});
  }
  if (revealUndo_ && !s.isUndoing()) {
    revealUndo_ = false;
    // Scrolls for a failure alone; the notice in the footer lies outside the scrolling part and is
    // in view anyway.
    if (s.errorMessage()) reveal({error_});
  }

  auto* apply = static_cast<TintedButton*>(apply_);
  apply->setText(s.isApplying() ? QStringLiteral("正在修改…")
                                : QStringLiteral("开始修改 %1 个文件").arg(paths_.size()));
  apply->setBusy(s.isApplying());
  // An offset of zero would change nothing, so the button stays off until one is chosen; the mode
  // with a target time needs no such test.
  apply_->setEnabled(!paths_.isEmpty() && !s.isApplying() && !s.isPreviewing() &&
                     (mode_ == TimeEditMode::set || !isNeutral()));
  // The title and the spinner change the width that sizeHint gives, and the footer's layout has to
  // ask for it again.
  apply_->updateGeometry();
}

// ---- actions: each a task of its own, not awaited; the store's flags keep repeats out.

void NativeTimeEditSheet::reveal(std::vector<QPointer<QWidget>> targets) {
  // After the layout has taken the new sizes and visibilities in.
  QTimer::singleShot(0, this, [this, targets = std::move(targets)] {
    // Carries out any pending layout now, since ensureWidgetVisible works from the widgets'
    // present positions.
    scroll_->widget()->layout()->activate();
    for (const QPointer<QWidget>& target : targets) {
      // The target may have gone or been hidden since the call was queued. isVisibleTo asks about
      // the content alone, so the answer holds even while the sheet is off screen. 24 is the
      // margin kept above and below.
      if (target && target->isVisibleTo(scroll_->widget())) scroll_->ensureWidgetVisible(target, 0, 24);
    }
  });
}

void NativeTimeEditSheet::startPreview() {
  // Set before the call, because refresh has to find the flag if the store reports a change before
  // previewEdit returns.
  revealPreview_ = true;
  store_->previewEdit(paths_, mode_, effectiveDays(), effectiveHours(), effectiveMinutes(), 0, targetMoment(),
                      updateFileTime_);
}

void NativeTimeEditSheet::startApply() {
  revealResult_ = true;
  // The arguments are those of startPreview in the same order; if they came to differ, the preview
  // would show another edit than the one applied.
  store_->apply(paths_, mode_, effectiveDays(), effectiveHours(), effectiveMinutes(), 0, targetMoment(), updateFileTime_);
}

void NativeTimeEditSheet::startUndo() {
  revealUndo_ = true;
  store_->undo();
}
