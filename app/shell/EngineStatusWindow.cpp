/*
 * Mirrors the engine's state in three labels and a retry button. The engine's three change signals
 * lead to the same refresh(), which rereads phase, totals and scan message, so the window keeps no
 * copy that could go stale. A click on the button goes straight to the engine, and the labels
 * change when the engine signals. The engine is held by reference and must outlive the window.
 */
#include "EngineStatusWindow.h"

#include "core/NativeEngine.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

EngineStatusWindow::EngineStatusWindow(NativeEngine& engine, QWidget* parent)
    : QWidget(parent),
      engine_(engine),
      phaseLabel_(new QLabel(this)),
      statsLabel_(new QLabel(this)),
      scanLabel_(new QLabel(this)),
      retryButton_(new QPushButton(QStringLiteral("重试"), this)) {
  setWindowTitle(QStringLiteral("Orvane AI"));
  resize(560, 220);
  phaseLabel_->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(phaseLabel_);
  layout->addWidget(statsLabel_);
  layout->addWidget(scanLabel_);
  layout->addWidget(retryButton_, 0, Qt::AlignLeft);
  layout->addStretch();
  connect(retryButton_, &QPushButton::clicked, &engine_, &NativeEngine::retry);
  connect(&engine_, &NativeEngine::phaseChanged, this, &EngineStatusWindow::refresh);
  connect(&engine_, &NativeEngine::statsChanged, this, &EngineStatusWindow::refresh);
  connect(&engine_, &NativeEngine::scanMessageChanged, this, &EngineStatusWindow::refresh);
  // The signals tell of later changes, so the labels are filled once here with the present state.
  refresh();
}

void EngineStatusWindow::refresh() {
  const auto& phase = engine_.phase();
  switch (phase.kind()) {
    case NativeEngine::Phase::Kind::starting:
      phaseLabel_->setText(QStringLiteral("正在启动本地照片服务…"));
      break;
    case NativeEngine::Phase::Kind::ready:
      phaseLabel_->setText(QStringLiteral("本地照片服务已就绪"));
      break;
    case NativeEngine::Phase::Kind::failed:
      phaseLabel_->setText(phase.message());
      break;
  }
  retryButton_->setVisible(phase.isFailed());
  const auto& stats = engine_.stats();
  const QLocale locale;
  // The three texts go into one arg() call, which replaces the markers in a single pass. Counts
  // follow the default locale: 12345 becomes "12,345" in US English.
  statsLabel_->setText(QStringLiteral("%1 个文件 · %2 组 · %3")
                           .arg(locale.toString(stats.totalFiles), locale.toString(stats.totalStacks), stats.sizeText()));
  scanLabel_->setText(engine_.scanMessageText());
}
