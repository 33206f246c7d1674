/*
 * Builds a settings page with two sections: controls for the guide and the page tours, and an
 * outline of the guide's steps. The controls write straight to the model, but the status and
 * notice are read from it only during construction, so new values appear when the page is built
 * again. Replaying is left to the owner's callback. The model is captured by reference and must
 * outlive the page.
 */
#include "SettingsGuidePage.h"

#include "NativeOnboardingCatalog.h"
#include "NativeSettingsModel.h"
#include "OnboardingPageParts.h"
#include "SettingsFormSection.h"

#include "design/DS.h"
#include "design/DSPillButton.h"
#include "design/DSSwitch.h"
#include "design/ToneLabel.h"
#include "gallery/GallerySymbolView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace OnboardingPageParts;

SettingsGuidePage::SettingsGuidePage(NativeSettingsModel& model, std::function<void()> replay, QWidget* parent)
    : QWidget(parent) {
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(16);

  auto* guide = new SettingsFormSection(
      QStringLiteral("新手引导"),
      QStringLiteral("「跳过」或「完成」都会记录已完成状态，不会在升级后强制重播；如需下次启动自动显示，可打开「启动时显示」。"));
  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  head->addWidget(new GallerySymbolView(QStringLiteral("sparkles.rectangle.stack"), 17, DS::Color::accent, QSize(28, 22)));
  auto* names = new QVBoxLayout;
  names->setSpacing(3);
  names->addWidget(text(QStringLiteral("新手引导"), 12.5, QFont::Medium, DS::System::label, false));
  ToneLabel* status = text(model.guideStatusLine(), 10.5, QFont::Normal, DS::System::secondaryLabel);
  status->setObjectName(QStringLiteral("settings.guideStatus"));
  names->addWidget(status);
  head->addLayout(names, 1);
  guide->body()->addLayout(head);

  auto* controls = new QHBoxLayout;
  controls->setSpacing(10);
  showAtLaunch_ = new DSSwitch(QStringLiteral("启动时显示"));
  // The switch shows the inverse of the stored flag: a completed guide gives off, an unfinished
  // one on. It is set before the connection below, so showing the stored state does not write it
  // back to the model.
  showAtLaunch_->setChecked(!model.onboardingCompleted());
  connect(showAtLaunch_, &DSSwitch::toggled, this, [&model](bool on) { model.setShowAtLaunch(on); });
  controls->addWidget(showAtLaunch_);
  controls->addStretch(1);
  replay_ = DSPillButton::scroll(QStringLiteral("重新播放"), nullptr, 26);
  // The reset notice is cleared before the callback runs, so it is already gone if the callback
  // rebuilds this page. An empty callback is allowed, and then only the notice is cleared.
  connect(replay_, &QPushButton::clicked, this, [&model, replay] {
    model.clearTabTourResetNotice();
    if (replay) replay();
  });
  controls->addWidget(replay_);
  reset_ = DSPillButton::scroll(QStringLiteral("重置页内引导"), nullptr, 26);
  connect(reset_, &QPushButton::clicked, this, [&model] { model.resetTabTours(); });
  controls->addWidget(reset_);
  guide->body()->addLayout(controls);
  // The line exists only while the model holds a notice. Binding the optional to a const reference
  // works for a returned reference and for a temporary, which then lives until the end of the
  // block.
  if (const auto& notice = model.tabTourResetNotice()) {
    ToneLabel* line = text(*notice, 10.5, QFont::Normal, DS::Color::accent);
    line->setObjectName(QStringLiteral("settings.tourResetNotice"));
    guide->body()->addWidget(line);
  }
  page->addWidget(guide);

  // The count in the header and the rows below come from the same list, so a step added to the
  // catalogue appears in both without a change here.
  const auto& steps = NativeOnboardingCatalog::steps();
  auto* outline = new SettingsFormSection(
      QStringLiteral("引导包含 %1 步").arg(steps.size()),
      QStringLiteral("提纲与新手引导页面实时同步；如需再次查看，可在上方点击「重新播放」或「重置页内引导」。"));
  for (int i = 0; i < steps.size(); ++i) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(12);
    row->addWidget(new GallerySymbolView(steps[i].icon, 14, DS::Color::accent, QSize(24, 18)), 0, Qt::AlignTop);
    auto* step = new QVBoxLayout;
    step->setSpacing(2);
    step->addWidget(text(steps[i].title, 12.5, QFont::Medium, DS::System::label, false));
    // The detail may wrap over several lines; the symbol and the number are aligned to the top so
    // that they stay level with the title.
    step->addWidget(text(steps[i].detail, 10.5, QFont::Normal, DS::System::secondaryLabel));
    row->addLayout(step, 1);
    row->addSpacing(8);
    // Steps are counted from 1 and padded to two digits, so index 0 reads "01". With the
    // monospaced face set next, the numbers of all rows take the same width.
    ToneLabel* number = text(QString::asprintf("%02d", i + 1), 10.5, QFont::Medium, DS::System::tertiaryLabel, false);
    number->setFont(DS::Font::system(10.5, QFont::Medium, DS::Font::Design::Monospaced));
    row->addWidget(number, 0, Qt::AlignTop);
    outline->body()->addLayout(row);
  }
  page->addWidget(outline);
  page->addStretch(1);
}
