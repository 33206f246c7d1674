/*
 * Wraps a module's content in a window-modal dialog, or builds a placeholder with a close button
 * when the content is null. The constructor makes that choice once, and content is not swapped in
 * later. Closing deletes the dialog together with its content, so a plain pointer to either must
 * not be used afterwards.
 */
#include "NativeSheet.h"

#include "design/ToneLabel.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSPillButton.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr QSize kEmptySize(460, 220);
}

NativeSheet::NativeSheet(const QString& id, const QString& title, QWidget* content, QWidget* parent)
    : QDialog(parent), id_(id), content_(content) {
  setWindowTitle(title);
  setWindowModality(Qt::WindowModal);
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  if (content_) {
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    // Content that moves on (the preview's next photo) names the sheet anew.
    connect(content_, &QWidget::windowTitleChanged, this, [this](const QString& named) {
      // An empty title is ignored, so the sheet keeps its last name. Only changes arrive here: a
      // title the content had before this connection is not picked up.
      if (!named.isEmpty()) setWindowTitle(named);
    });
  } else {
    layout->setContentsMargins(28, 26, 28, 22);
    layout->setSpacing(10);
    layout->addWidget(new ToneLabel(title, DS::Font::sectionTitle(), DS::System::label));
    auto* note = new ToneLabel(kEmptyNote, DS::Font::body(), DS::System::secondaryLabel);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch(1);
    close_ = DSPillButton::secondary(QStringLiteral("关闭"));
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(close_);
    layout->addLayout(row);
    // Only the empty sheet is given a size here; a filled one takes its size from the content
    // through the layout.
    resize(kEmptySize);
  }
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
}

void NativeSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), DS::Color::canvas.current());
}
