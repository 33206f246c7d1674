/*
 * Shows a strip that runs face analysis on the current decoded frame and offers to zoom to a found
 * face's eyes. Inputs arrive through setInputs, which starts an analysis only while the bar is
 * visible; showEvent catches up otherwise, and hideEvent drops everything. A key describing the
 * image decides whether a new run is needed, and a generation counter lets a run notice that it
 * has been superseded. State changes end in render, which rebuilds the visible row from the stored
 * fields, while focus and zoom go to the culling session.
 */
#include "PortraitVisionAssistBar.h"

#include "BurstProCullingSession.h"
#include "BurstProLabels.h"
#include "PortraitVisionCache.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSElidedLabel.h"
#include "design/DSPillButton.h"
#include "design/SymbolRegistry.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {


}  // namespace

// A null cache selects the shared one. The widgets are built once here; render later decides which
// are visible and what they say.
PortraitVisionAssistBar::PortraitVisionAssistBar(BurstProCullingSession& session, PortraitVisionCache* cache,
                                                 QWidget* parent)
    : QWidget(parent), session_(session), cache_(cache ? *cache : PortraitVisionCache::shared()) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 7, 16, 7);
  col->setSpacing(6);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  auto* icon = new QLabel(this);
  BurstProLabels::follow(icon, [this, icon] {
    icon->setPixmap(SymbolRegistry::pixmap(QStringLiteral("faceid"), 12, DS::System::label.current(), devicePixelRatioF()));
  });
  auto* title = BurstProLabels::make(DS::Font::system(11, QFont::DemiBold), DS::System::label, this);
  title->setText(QStringLiteral("人像眼部辅助"));
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(4);
  titleRow->addWidget(icon);
  titleRow->addWidget(title);
  row->addLayout(titleRow);

  spinner_ = new DSActivitySpinner(12, DS::System::secondaryLabel, this);
  row->addWidget(spinner_);
  state_ = BurstProLabels::make(DS::Font::system(10.5), DS::System::secondaryLabel, this);
  row->addWidget(state_);
  chooser_ = new QWidget(this);
  chooserRow_ = new QHBoxLayout(chooser_);
  chooserRow_->setContentsMargins(0, 0, 0, 0);
  chooserRow_->setSpacing(4);
  chooserRow_->addWidget(BurstProLabels::make(DS::Font::system(10), DS::System::secondaryLabel, chooser_));
  // The label was handed straight to the layout, so it is fetched back as item 0. Face buttons are
  // appended after it, which keeps it first.
  static_cast<QLabel*>(chooserRow_->itemAt(0)->widget())->setText(QStringLiteral("主角："));
  row->addWidget(chooser_);
  verdict_ = BurstProLabels::make(DS::Font::system(10, QFont::Bold), DS::System::label, this);
  verdict_->setContentsMargins(7, 2, 7, 2);
  row->addWidget(verdict_);
  locate_ = DSPillButton::scroll(QStringLiteral("定位眼部 1:1"), this, 22);
  connect(locate_, &QPushButton::clicked, this, &PortraitVisionAssistBar::locateActiveFace);
  row->addWidget(locate_);
  note_ = BurstProLabels::make(DS::Font::system(9.5, QFont::Medium), DS::System::secondaryLabel, this);
  row->addWidget(note_);
  row->addStretch();
  auto* disclaimer = BurstProLabels::make(DS::Font::system(9.5), DS::System::tertiaryLabel, this);
  disclaimer->setText(QStringLiteral("人脸抓拍质量分仅作抓拍质量参考，非闭眼概率或审美定论"));
  row->addWidget(disclaimer);
  col->addLayout(row);
  // Cut in the middle at the width it has, again at every resize.
  evidence_ = new DSElidedLabel(Qt::ElideMiddle, this);
  evidence_->setFont(DS::Font::system(10, QFont::Normal, DS::Font::Design::Monospaced));
  evidence_->setTone(DS::System::secondaryLabel);
  // The ignored horizontal policy keeps a long evidence text from dictating the width of the bar.
  evidence_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  col->addWidget(evidence_);
  // Keeps the controls from taking keyboard focus when clicked. This reaches only children that
  // exist now, so render sets the same policy on the face buttons it creates later.
  for (QWidget* w : findChildren<QWidget*>()) w->setFocusPolicy(Qt::NoFocus);
  // The verdict's capsule takes the appearance's colours.
  connect(&Appearance::shared(), &Appearance::changed, this, &PortraitVisionAssistBar::render);
  render();
}

// Identifies the image by path, size and resolution flag, for example "a.jpg|6000x4000|true". A
// larger decode of the same file therefore gets a new key and a new run. Without an image the key
// is "none", which still differs from the cleared key that hideEvent leaves.
QString PortraitVisionAssistBar::analysisKey() const {
  if (!decoded_) return QStringLiteral("none");
  return decoded_->path + QLatin1Char('|') + QString::number(decoded_->pixelWidth) + QLatin1Char('x') +
         QString::number(decoded_->pixelHeight) + QLatin1Char('|') +
         (decoded_->isOriginalFullResolution ? QStringLiteral("true") : QStringLiteral("false"));
}

void PortraitVisionAssistBar::setInputs(std::optional<BurstProDecodedImage> decoded, std::optional<QString> framePath,
                                        BurstMediaAvailability availability, QSizeF paneSize, double backingScale) {
  decoded_ = std::move(decoded);
  framePath_ = std::move(framePath);
  availability_ = std::move(availability);
  paneSize_ = paneSize;
  backingScale_ = backingScale;
  // A hidden bar only stores its inputs, and showEvent starts the run. With an unchanged key, new
  // availability or pane size just redraws.
  if (isVisible() && analysisKey() != runningKey_) startAnalysis();
  render();
}

void PortraitVisionAssistBar::startAnalysis() {
  runningKey_ = analysisKey();
  // Raising the generation makes earlier runs stale. The task starts at once and continues without
  // being held, so the analysing state is already set when the caller renders.
  runAnalysis(++generation_);
}

// The generation is this run's own number, to be compared with the member after the wait. The
// guarded pointer covers the bar being destroyed while the analysis is suspended.
QCoro::Task<> PortraitVisionAssistBar::runAnalysis(quint64 generation) {
  QPointer<PortraitVisionAssistBar> self(this);
  if (!decoded_) {
    isAnalyzing_ = false;
    result_.reset();
    render();
    emit resultChanged();
    co_return;
  }
  isAnalyzing_ = true;
  render();
  // No temporaries in the awaited expression: GCC's coroutines mishandle them.
  const BurstProDecodedImage frame = *decoded_;
  // Reports cancellation once the bar is gone or a newer run, or a hide, has raised the
  // generation. Testing the pointer first keeps the call valid after destruction.
  std::function<bool()> cancelled = [self, generation] { return !self || self->generation_ != generation; };
  auto analysis = cache_.analyze(frame, std::move(cancelled));
  const auto outcome = co_await std::move(analysis);
  // No member may be touched before this check. A stale run leaves without clearing the analysing
  // flag, since that now belongs to the newer run.
  if (!self || self->generation_ != generation) co_return;
  isAnalyzing_ = false;
  if (outcome) {
    result_ = outcome;
    // Faces are sorted largest first, so a new result starts on the largest one.
    selectedFaceIndex_ = 0;
  }
  render();
  emit resultChanged();
}

const PortraitFaceObservationSummary* PortraitVisionAssistBar::activeFace() const {
  if (!result_ || result_->faces.isEmpty()) return nullptr;
  // Clamps the selection into the list: index 3 with two faces gives 1. The pointer refers into
  // the stored result and must not be kept once that is replaced.
  return &result_->faces[std::clamp(selectedFaceIndex_, 0, int(result_->faces.size()) - 1)];
}

bool PortraitVisionAssistBar::hasTruePixels() const {
  return (result_ && result_->isOriginalFullResolution) || availability_.isAvailable();
}

void PortraitVisionAssistBar::moveToEyes(const PortraitFaceObservationSummary& face) {
  if (!result_) return;
  // The focus point is set before zooming, and the size is raised to at least 1 by 1 so that a
  // zero dimension is not passed on.
  session_.updateNormalizedFocus(face.eyeFocusTopLeft);
  session_.enterOneToOne(QSizeF(std::max(1, result_->pixelWidth), std::max(1, result_->pixelHeight)), paneSize_,
                         backingScale_);
}

void PortraitVisionAssistBar::chooseFace(int id) {
  if (!result_) return;
  // The id doubles as a list index, which holds because ids are positions after sorting. Code that
  // reorders or filters the faces must preserve this.
  selectedFaceIndex_ = id;
  render();
  for (const auto& face : result_->faces) {
    if (face.id == id) moveToEyes(face);
  }
}

void PortraitVisionAssistBar::locateActiveFace() {
  if (const auto* face = activeFace()) moveToEyes(*face);
}

// These readers test the explicit hidden flag rather than visibility, so they report the text even
// while the bar itself is not on screen.
QString PortraitVisionAssistBar::stateText() const { return state_->isHidden() ? QString() : state_->text(); }
QString PortraitVisionAssistBar::verdictText() const { return verdict_->isHidden() ? QString() : verdict_->text(); }
QString PortraitVisionAssistBar::evidenceText() const { return evidence_->isHidden() ? QString() : evidence_->fullText(); }
QString PortraitVisionAssistBar::fileNoteText() const { return note_->isHidden() ? QString() : note_->text(); }

QStringList PortraitVisionAssistBar::chooserTitles() const {
  QStringList out;
  if (chooser_->isHidden()) return out;
  for (const auto* b : faceButtons_) out << b->text();
  return out;
}

void PortraitVisionAssistBar::render() {
  const PortraitFaceObservationSummary* face = activeFace();
  bool spinning = false;
  QString state;
  DynamicColor stateColor = DS::System::secondaryLabel;
  QFont stateFont = DS::Font::system(10.5);
  bool verdictShown = false;
  // The order sets the priority: a running analysis outranks an older result, and a result
  // outranks the file's availability. A result with faces leaves the state text empty, which hides
  // that label in favour of the verdict.
  if (isAnalyzing_) {
    spinning = true;
    state = QStringLiteral("本地人脸模型后台识别中…");
  } else if (result_) {
    verdictShown = face != nullptr;
    if (!face) state = result_->statusNote;
  } else if (availability_.isResolving()) {
    spinning = true;
    state = QStringLiteral("正在后台检测原片可读性与配对…");
  } else if (availability_.kind() == BurstMediaAvailability::Kind::unavailable && framePath_) {
    state = QStringLiteral("原文件当前离线或不可读（") + QFileInfo(*framePath_).fileName() + QStringLiteral("：") +
            availability_.text() + QStringLiteral("），未执行人像识别");
    stateColor = DS::System::orange;
    stateFont = DS::Font::system(10.5, QFont::Medium);
  } else {
    state = QStringLiteral("等待当前图像解码…");
  }
  spinner_->setVisible(spinning);
  state_->setVisible(!state.isEmpty());
  state_->setText(state);
  state_->setFont(stateFont);
  BurstProLabels::setColor(state_, stateColor);

  // The chooser, for two faces or more, when a result is shown.
  const int faces = result_ && !isAnalyzing_ ? int(result_->faces.size()) : 0;
  // The face count is taken as 0 during analysis, so the buttons are removed then and made again
  // for the next result.
  chooser_->setVisible(faces >= 2);
  while (faceButtons_.size() > faces) delete faceButtons_.takeLast();
  while (faceButtons_.size() < faces) {
    auto* b = DSPillButton::scroll(QString(), chooser_, 20);
    b->setFocusPolicy(Qt::NoFocus);
    // Buttons are added and removed only at the end, so the captured index stays that button's
    // position. The click checks it against the current result before use.
    const int index = int(faceButtons_.size());
    connect(b, &QPushButton::clicked, this, [this, index] {
      if (result_ && index < result_->faces.size()) chooseFace(result_->faces[index].id);
    });
    chooserRow_->addWidget(b);
    faceButtons_ << b;
  }
  for (int i = 0; i < faces; ++i) {
    // Titles count from one, so id 0 reads "#1".
    faceButtons_[i]->setText(QStringLiteral("#%1").arg(result_->faces[i].id + 1));
    faceButtons_[i]->setActive(result_->faces[i].id == selectedFaceIndex_);
  }

  verdict_->setVisible(verdictShown);
  locate_->setVisible(verdictShown);
  note_->setVisible(verdictShown);
  if (verdictShown) {
    const QColor tint = EyeOpennessJudgements::tint(face->judgement).current();
    QColor fill = tint;
    fill.setAlphaF(0.12);
    verdict_->setText(EyeOpennessJudgements::label(face->judgement));
    // The ARGB form carries the fill's alpha; the plain colour name would drop it and paint an
    // opaque capsule.
    verdict_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; }")
                                .arg(tint.name(QColor::HexArgb), fill.name(QColor::HexArgb)));
    const bool truePixels = hasTruePixels();
    locate_->setText(truePixels ? QStringLiteral("定位眼部 1:1") : QStringLiteral("预览比例定位眼部"));
    locate_->setToolTip(truePixels ? QStringLiteral("将视图按真实原片 1:1 对焦到选中主角眼部")
                                   : QStringLiteral("原片当前离线/不可读，仅按预览图比例放大（非真实 1:1）"));
    // Three cases: no original to read, a result made from the full-resolution original, or a
    // result from a smaller decode while the original is available.
    note_->setText(!truePixels                        ? QStringLiteral("原片离线 · 仅预览比例（非原片 1:1）")
                   : result_->isOriginalFullResolution ? QStringLiteral("原片可读 · 支持眼部 1:1")
                                                       : QStringLiteral("原片可读（定位眼部可展开 1:1）"));
    BurstProLabels::setColor(note_, truePixels ? DS::System::secondaryLabel : DS::System::orange);
  }
  // The evidence of the face shown stays while a newer analysis runs.
  evidence_->setVisible(face != nullptr);
  if (face) evidence_->setFullText(QStringLiteral("检测依据：") + face->evidenceText);
}

void PortraitVisionAssistBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Starts a run when the image changed while hidden, and also when the key matches but there is
  // neither a result nor a run in progress.
  if (analysisKey() != runningKey_ || (!result_ && !isAnalyzing_)) startAnalysis();
}

void PortraitVisionAssistBar::hideEvent(QHideEvent* event) {
  // Hiding cancels the run; the bar starts empty when shown again.
  ++generation_;
  // An emptied key matches no image, so the next show analyses again even for the same frame.
  runningKey_.clear();
  result_.reset();
  isAnalyzing_ = false;
  selectedFaceIndex_ = 0;
  render();
  QWidget::hideEvent(event);
}

void PortraitVisionAssistBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), DS::Color::barSurface.current());
  p.fillRect(QRectF(0, 0, width(), 0.75), DS::Color::hairline.current());
}
