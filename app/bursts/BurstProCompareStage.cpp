/*
 * Shows two frames of the active group side by side and keeps no culling state of its own. Canvas
 * and button signals go to the view's session, and refresh reads the session, the store and the
 * media resolver back into both panes. Because both canvases are given the session's single
 * viewport, a zoom or pan made in one applies to the other at the next refresh. In the other
 * direction, the stage reports the decoded bitmaps and the measured pane size to the view, and the
 * zoom calls depend on that size.
 */
#include "BurstProCompareStage.h"

#include "BurstMediaResolutionCoordinator.h"
#include "BurstProCullingSession.h"
#include "BurstProCullingView.h"
#include "BurstProLabels.h"
#include "BurstSyncedImageCanvas.h"
#include "NativeBurstsProStore.h"
#include "NativeBurstsStore.h"

#include "design/DS.h"
#include "design/DSFocusRing.h"
#include "design/DSPillButton.h"
#include "design/DSSurface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr qreal kCanvasRadius = 12;

enum class Border { focused, kept, plain };

// Rounds the canvas's corners off and strokes its border over it.
class CanvasFrame : public QWidget {
 public:
  // Lies over the whole canvas, so it must let mouse events through or the canvas would get no
  // clicks, drags or wheel.
  explicit CanvasFrame(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  void setBorder(Border border) {
    if (border == border_) return;
    border_ = border;
    update();
  }
  Border border() const { return border_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath outside;
    outside.addRect(r);
    // Only the area between the square and the rounded outline is filled, which hides the image's
    // corners and leaves the rest untouched.
    QPainterPath inside;
    inside.addRoundedRect(r, kCanvasRadius, kCanvasRadius);
    // The pane's own fill, over the page's canvas colour.
    QColor fill = DS::Color::canvas.current();
    const QColor card = DS::Color::cardFill.current();
    // Blends the card colour over the canvas colour by hand to get one colour for the corners; a
    // translucent fill would let the image show through. With a channel of 0.2 below, 1.0 above
    // and an alpha of 0.5, the result is 0.2 + 0.8 × 0.5 = 0.6.
    fill = QColor::fromRgbF(fill.redF() + (card.redF() - fill.redF()) * card.alphaF(),
                            fill.greenF() + (card.greenF() - fill.greenF()) * card.alphaF(),
                            fill.blueF() + (card.blueF() - fill.blueF()) * card.alphaF());
    p.fillPath(outside.subtracted(inside), fill);
    switch (border_) {
      case Border::focused: DSSurface::strokeInside(p, r, kCanvasRadius, DS::Color::accent.current(), 1.8); break;
      case Border::kept: {
        QColor c = DS::Color::success.current();
        c.setAlphaF(0.55);
        DSSurface::strokeInside(p, r, kCanvasRadius, c, 1);
        break;
      }
      case Border::plain: DSSurface::strokeInside(p, r, kCanvasRadius, DS::Color::hairline.current(), 1); break;
    }
  }

 private:
  Border border_ = Border::plain;
};

QLabel* text(const QFont& font, const DynamicColor& color, QWidget* parent) {
  return BurstProLabels::make(font, color, parent);
}

}  // namespace

class BurstProCompareStage::Pane : public QWidget {
 public:
  // Builds the header row and the canvas below it. Only the candidate pane gets a promote button;
  // on the reference pane the pointer stays null.
  Pane(bool reference, ThumbnailLoader* loader, BurstProFullResCache* cache, QWidget* parent)
      : QWidget(parent), isReference(reference) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(10, 10, 10, 10);
    col->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(7);
    role = text(DS::Font::system(10, QFont::Bold), reference ? DS::Color::accent : DS::System::label, this);
    role->setText(reference ? QStringLiteral("固定参考图") : QStringLiteral("当前候选图"));
    role->setContentsMargins(8, 2, 8, 2);
    BurstProLabels::follow(role, [this, reference] {
      role->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; }")
                              .arg((reference ? DS::Color::accentSoft : DS::Color::subtleFill).current().name(QColor::HexArgb)));
    });
    name = text(DS::Font::system(11.5, QFont::DemiBold), DS::System::label, this);
    // Together with the stretch factor below, this lets a long name give way before the buttons
    // do.
    name->setMinimumWidth(40);
    score = text(DS::Font::system(10, QFont::DemiBold), DS::System::secondaryLabel, this);
    badge = text(DS::Font::system(9.5, QFont::Medium), DS::System::secondaryLabel, this);
    badge->setContentsMargins(6, 2, 6, 2);
    BurstProLabels::follow(badge, [this] {
      badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; }")
                               .arg(DS::Color::subtleFill.current().name(QColor::HexArgb)));
    });
    header->addWidget(role);
    header->addWidget(name, 1);
    header->addWidget(score);
    header->addWidget(badge);
    header->addSpacing(4);
    if (!reference) {
      promote = DSPillButton::scroll(QStringLiteral("设为参考图"), this, 23);
      promote->setToolTip(QStringLiteral("将当前候选提升为固定参考图（R）"));
      header->addWidget(promote);
    }
    keep = DSPillButton::scroll(QStringLiteral("保留"), this, 23);
    keep->setToolTip(QStringLiteral("切换保留状态（P / 回车）"));
    header->addWidget(keep);
    col->addLayout(header);
    canvas = new BurstSyncedImageCanvas(loader, cache, this);
    col->addWidget(canvas, 1);
    // A child of the canvas, so it is painted on top of the image. It is in no layout, so
    // resizeEvent has to size it.
    frame = new CanvasFrame(canvas);
    DSFocusRing::tabOnlyControls(this);
  }

  void setFrameName(const QString& full) {
    // The whole name is kept because the label holds only the shortened one, which could not be
    // widened again after a resize.
    fullName = full;
    elide();
  }
  // Shortens in the middle so that the start and end of the name stay readable. The minimum of 20
  // covers a label that has hardly any width yet.
  void elide() { name->setText(name->fontMetrics().elidedText(fullName, Qt::ElideMiddle, std::max(20, name->width()))); }

  const bool isReference;
  QString framePath;
  QString fullName;
  QLabel* role;
  QLabel* name;
  QLabel* score;
  QLabel* badge;
  DSPillButton* promote = nullptr;
  DSPillButton* keep;
  BurstSyncedImageCanvas* canvas;
  CanvasFrame* frame;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // Qt runs the layout before this handler, so the canvas and the name label already have their
    // new sizes here.
    frame->setGeometry(canvas->rect());
    elide();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel so that a one-pixel outline falls on whole pixels and is not cut at
    // the edge.
    DSSurface::scrollCard(14).paint(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }
};

// Wires both panes alike. The handlers look up the active group and the pane's path when they
// fire, not now, since refresh can put another frame into the same pane.
BurstProCompareStage::BurstProCompareStage(BurstProCullingView& view, ThumbnailLoader* loader,
                                           BurstProFullResCache* cache, QWidget* parent)
    : QWidget(parent), view_(view) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(12);
  reference_ = new Pane(true, loader, cache, this);
  candidate_ = new Pane(false, loader, cache, this);
  row->addWidget(reference_, 1);
  row->addWidget(candidate_, 1);

  BurstProCullingSession& session = view.session();
  for (Pane* pane : {reference_, candidate_}) {
    BurstSyncedImageCanvas* canvas = pane->canvas;
    canvas->setStore(&view.proStore());
    connect(canvas, &BurstSyncedImageCanvas::zoomRequested, this, [this](double zoom, QSizeF pixels) {
      // The pane size comes from the last measure() call, so zoom limits and 1:1 are worked out
      // for the area that is really drawn.
      view_.session().updateZoom(zoom, pixels, view_.comparePaneSize(), view_.activeBackingScale());
    });
    connect(canvas, &BurstSyncedImageCanvas::focusRequested, &session, &BurstProCullingSession::updateNormalizedFocus);
    connect(canvas, &BurstSyncedImageCanvas::toggleOneToOneRequested, this, [this](QSizeF pixels) {
      view_.session().toggleFitAndOneToOne(pixels, view_.comparePaneSize(), view_.activeBackingScale());
    });
    const bool isReference = pane->isReference;
    connect(canvas, &BurstSyncedImageCanvas::decodedChanged, this, [this, isReference] { onDecoded(isReference); });
    connect(canvas, &BurstSyncedImageCanvas::skipOfflineRequested, this, [this] {
      // Skipping steps the candidate forward whichever pane asked for it.
      if (const auto* group = view_.activeGroup()) view_.session().stepCandidate(+1, *group);
    });
    connect(canvas, &BurstSyncedImageCanvas::revealRequested, this, [this, pane] {
      if (!pane->framePath.isEmpty()) view_.store().revealInFileManager(pane->framePath);
    });
    connect(canvas, &BurstSyncedImageCanvas::clicked, this, [this, pane] {
      // With no active group, or in a pane that refresh has emptied, a click does nothing.
      if (const auto* group = view_.activeGroup(); group && !pane->framePath.isEmpty()) {
        view_.session().focus(pane->framePath, *group);
      }
    });
    connect(pane->keep, &QPushButton::clicked, this, [this, pane] {
      if (const auto* group = view_.activeGroup(); group && !pane->framePath.isEmpty()) {
        view_.session().toggleKeep(pane->framePath, *group);
      }
    });
  }
  connect(candidate_->promote, &QPushButton::clicked, this, [this] {
    if (const auto* group = view_.activeGroup()) view_.session().promoteCandidateToReference(*group);
  });
}

// A path that is unset or no longer in the group falls back to the first frame, so the result is
// null only for an empty group. The pointer refers into the group's own list and must not outlive
// it.
const BurstFrameItem* BurstProCompareStage::referenceFrame(const BurstSequenceGroup& group,
                                                           const std::optional<QString>& referencePath) {
  if (group.frames.empty()) return nullptr;
  if (referencePath) {
    for (const auto& f : group.frames) {
      if (f.filePath == *referencePath) return &f;
    }
  }
  return &group.frames.front();
}

// A path found in the group wins, even if it is also the reference. Otherwise the first frame
// other than the reference is taken: with A, B, C and reference A that is B, and with A alone
// there is none.
const BurstFrameItem* BurstProCompareStage::candidateFrame(const BurstSequenceGroup& group,
                                                           const std::optional<QString>& candidatePath,
                                                           const BurstFrameItem* reference) {
  if (candidatePath) {
    for (const auto& f : group.frames) {
      if (f.filePath == *candidatePath) return &f;
    }
  }
  for (const auto& f : group.frames) {
    if (!reference || f.filePath != reference->filePath) return &f;
  }
  return nullptr;
}

QSizeF BurstProCompareStage::paneSizeFor(QSizeF stageSize) {
  // The 36 is the two outer margins and the gap between the panes, 12 each. A 1236×864 stage gives
  // 600×800; a 400×200 one would give 182×136 and is raised to 240×200.
  return {std::max((stageSize.width() - 36) * 0.5, 240.0), std::max(stageSize.height() - 64, 200.0)};
}

BurstSyncedImageCanvas& BurstProCompareStage::canvas(bool reference) const {
  return *(reference ? reference_ : candidate_)->canvas;
}

QString BurstProCompareStage::headerText(bool reference) const {
  const Pane* pane = reference ? reference_ : candidate_;
  QStringList parts{pane->role->text(), pane->fullName};
  // isHidden tells whether refresh hid the label itself. isVisible would also be false while the
  // stage is off screen, and the text would lose its score and badge.
  if (!pane->score->isHidden()) parts << pane->score->text();
  if (!pane->badge->isHidden()) parts << pane->badge->text();
  return parts.join(QStringLiteral(" · "));
}

DSPillButton& BurstProCompareStage::keepButton(bool reference) const { return *(reference ? reference_ : candidate_)->keep; }

DSPillButton* BurstProCompareStage::promoteButton() const { return candidate_->promote; }

// Rewrites both panes from the current state and can be called repeatedly. Without an active group
// it returns at once and leaves the panes as they were.
void BurstProCompareStage::refresh() {
  const BurstSequenceGroup* group = view_.activeGroup();
  if (!group) return;
  BurstProCullingSession& session = view_.session();
  const QSet<QString> kept = view_.proStore().keptPaths(*group);
  const qint64 revision = view_.mediaRevision();
  BurstMediaResolutionCoordinator& resolver = view_.mediaResolver();
  const BurstFrameItem* ref = referenceFrame(*group, session.referencePath());
  // The reference has to be chosen first, because the candidate's fallback must avoid it.
  const BurstFrameItem* cand = candidateFrame(*group, session.candidatePath(), ref);

  for (Pane* pane : {reference_, candidate_}) {
    const BurstFrameItem* frame = pane->isReference ? ref : cand;
    pane->setVisible(frame != nullptr);
    if (!frame) {
      // Clearing the path turns off the pane's click, keep and reveal handlers, which test for it.
      pane->framePath.clear();
      continue;
    }
    pane->framePath = frame->filePath;
    pane->setFrameName(frame->displayName());
    const auto scoreText = frame->scoreText();
    pane->score->setText(scoreText.value_or(QString()));
    pane->score->setVisible(scoreText.has_value());
    const auto& decoded = pane->isReference ? view_.refDecoded() : view_.candDecoded();
    pane->badge->setText(decoded ? decoded->resolutionBadgeText() : QString());
    // The badge describes the bitmap on screen, so it stays hidden until one has been decoded.
    pane->badge->setVisible(decoded.has_value());
    const bool isKept = kept.contains(frame->filePath);
    const bool focused = session.focusedPath() == frame->filePath;
    pane->keep->setText(isKept ? QStringLiteral("已保留") : QStringLiteral("保留"));
    pane->keep->setSymbol(isKept ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
    pane->keep->setActive(isKept);
    // Focus outranks keep: a frame that is both gets the accent border, and the button still shows
    // that it is kept.
    pane->frame->setBorder(focused ? Border::focused : isKept ? Border::kept : Border::plain);

    const auto record = resolver.record(frame->filePath, revision);
    BurstSyncedImageCanvas* canvas = pane->canvas;
    canvas->setBackingScale(view_.activeBackingScale());
    // Until the resolver has a record for this revision, the frame's own path is used and the
    // canvas is told that the media is still being resolved. Afterwards the paired RAW preference
    // selects the file.
    canvas->setOriginalFilePath(record ? record->pair.resolvedPath(session.preferPairedRAW()) : frame->filePath);
    canvas->setAvailability(record ? record->availability(session.preferPairedRAW()) : BurstMediaAvailability::resolving());
    canvas->setViewport(session.viewport());
  }
  // Comes last because a pane may just have been shown or hidden, which changes the canvas that is
  // measured.
  measure();
}

// Passes the bitmap to the view in every case, even when it is empty, then corrects the zoom if
// the session is following 1:1. Only an original at full resolution counts for that, since the
// scale of a smaller preview would not be true 1:1.
void BurstProCompareStage::onDecoded(bool reference) {
  const Pane* pane = reference ? reference_ : candidate_;
  const auto& decoded = pane->canvas->decoded();
  if (reference) {
    view_.setRefDecoded(decoded);
  } else {
    view_.setCandDecoded(decoded);
  }
  if (!decoded || !decoded->isOriginalFullResolution) return;
  BurstProCullingSession& session = view_.session();
  if (!session.viewport().isFollowingOneToOne) return;
  const bool focused = session.focusedPath() && *session.focusedPath() == pane->framePath;
  // Just one pane may set the shared zoom: the one showing the focused frame or, when nothing is
  // focused, the candidate. Otherwise two originals of different sizes would each reset it as they
  // arrive.
  if (!focused && (reference || session.focusedPath())) return;
  session.enterOneToOne(decoded->pixelSize(), view_.comparePaneSize(), view_.activeBackingScale());
}

void BurstProCompareStage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  measure();
}

void BurstProCompareStage::measure() {
  // The canvas's own size when laid out, so 1:1 is true to the pixels drawn; the stage's rule
  // before that.
  const QSizeF canvasSize = candidate_->isVisible() ? QSizeF(candidate_->canvas->size()) : QSizeF(reference_->canvas->size());
  // Used while the stage is hidden or the canvas is at most one pixel wide or high.
  const QSizeF floor = paneSizeFor(size());
  view_.setComparePaneSize(canvasSize.width() > 1 && canvasSize.height() > 1 && isVisible() ? canvasSize : floor);
}
