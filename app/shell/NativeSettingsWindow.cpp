#include "NativeSettingsWindow.h"

#include "design/ToneLabel.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/NativePageHeader.h"

#include <QPainter>
#include <QVBoxLayout>

NativeSettingsWindow::NativeSettingsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("设置"));
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(560, 420);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new NativePageHeader(QStringLiteral("slider.horizontal.3"), QStringLiteral("设置")));
  auto* note = new ToneLabel(QStringLiteral("设置项会随各个工作区一起提供。"), DS::Font::caption(),
                             DS::System::secondaryLabel);
  note->setAlignment(Qt::AlignCenter);
  layout->addWidget(note, 1);
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
}

void NativeSettingsWindow::present() {
  show();
  raise();
  activateWindow();
}

void NativeSettingsWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), DS::Color::canvas.current());
}
