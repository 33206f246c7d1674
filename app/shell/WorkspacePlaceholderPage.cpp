#include "WorkspacePlaceholderPage.h"

#include "core/ServiceHttp.h"
#include "design/DS.h"
#include "gallery/HandoffReceiverStrip.h"
#include "design/NativePageHeader.h"

#include <QLabel>
#include <QVBoxLayout>

WorkspacePlaceholderPage::WorkspacePlaceholderPage(NativeTab tab, QWidget* parent) : QWidget(parent), tab_(tab) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new NativePageHeader(NativeTabs::icon(tab), NativeTabs::title(tab)));
  // Sets handed over from another workspace show their scope until the module takes over.
  if (const auto target = HandoffReceiverStrip::targetFor(tab)) {
    layout->addWidget(new HandoffReceiverStrip(*target, ServiceHttp::defaultBaseUrl()));
  }
  auto* note = new QLabel(QStringLiteral("这个工作区还在建设中。"));
  note->setFont(DS::Font::caption());
  note->setAlignment(Qt::AlignCenter);
  note->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(note, 1);
}
