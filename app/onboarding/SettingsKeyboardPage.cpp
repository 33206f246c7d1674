/*
 * Builds the page on which the culling keys are rebound: one row with a key cap for each action, a
 * status line when there is something to report, and a footer with the reset button. The caps do
 * not read the keyboard; a click starts or cancels the shared capture. All states are read once
 * during construction, so the page has to be built again to show a changed key or recording. Both
 * objects are captured by reference and must outlive the page.
 */
#include "SettingsKeyboardPage.h"

#include "OnboardingPageParts.h"
#include "SettingsFormSection.h"
#include "SettingsKeyCap.h"

#include "cull/CullShortcutCapture.h"
#include "cull/CullShortcutSettings.h"
#include "design/DS.h"
#include "design/DSPillButton.h"
#include "design/ToneLabel.h"
#include "gallery/GallerySymbolView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace OnboardingPageParts;

SettingsKeyboardPage::SettingsKeyboardPage(CullShortcutSettings& keys, CullShortcutCapture& capture,
                                           std::optional<CullShortcutAction> wasRecording, QWidget* parent)
    : QWidget(parent), recording_(capture.recordingAction()) {
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  auto* section = new SettingsFormSection(QStringLiteral("选片台键盘"),
                                          QStringLiteral("点击右侧键帽后按字母或数字键即可修改，立即生效。"));
  QVBoxLayout* body = section->body();
  for (CullShortcutAction action : cullshortcut::kAllActions) {
    // With nothing being recorded the optional is empty and equals no action, so no row is marked.
    const bool recording = capture.recordingAction() == action;
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 1, 0, 1);
    row->setSpacing(11);
    row->addWidget(new GallerySymbolView(cullshortcut::symbol(action), 12,
                                         recording ? DS::System::orange : DS::System::secondaryLabel, QSize(22, 16)));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(text(cullshortcut::title(action), 12.5, QFont::Medium, DS::System::label, false));
    names->addWidget(text(cullshortcut::detail(action), 9.5, QFont::Normal, DS::System::secondaryLabel, false));
    row->addLayout(names, 1);
    row->addSpacing(8);
    // When recording moves from one action to another, the first cap is built with (false, true)
    // and eases out of the orange look, while the second gets (true, false) and eases into it.
    // Other caps stay still.
    auto* cap = new SettingsKeyCap(keys.displayKey(action), recording, wasRecording == action);
    // The cap's own text is replaced by a prompt during recording, so the accessible name carries
    // the action and its current key.
    cap->setAccessibleName(cullshortcut::title(action) + QStringLiteral("快捷键，当前为 ") + keys.displayKey(action));
    // `recording` is captured by value, so whether a click cancels or begins is settled when the
    // cap is built. Clicking a cap that is not recording calls begin for its action, even if
    // another one is being recorded.
    connect(cap, &QAbstractButton::clicked, this, [&capture, action, recording] {
      if (recording) {
        capture.cancel();
      } else {
        capture.begin(action);
      }
    });
    row->addWidget(cap);
    // Caps are stored in the order of kAllActions, so a position in the list identifies the
    // action.
    caps_ << cap;
    body->addLayout(row);
  }
  if (capture.recordingAction() || capture.message()) {
    // A message takes precedence: if recording goes on after a key was refused, the reason is
    // shown in place of the prompt.
    const bool refused = capture.message().has_value();
    auto* status = new QHBoxLayout;
    status->setSpacing(7);
    status->addWidget(new GallerySymbolView(refused ? QStringLiteral("exclamationmark.triangle.fill")
                                                    : QStringLiteral("keyboard.badge.ellipsis"),
                                            10.5, refused ? DS::Color::danger : DS::System::orange, QSize(13, 13)));
    ToneLabel* line = text(refused ? *capture.message()
                                   : QStringLiteral("正在录制：请按下新的单个字母或数字键，Esc 取消。"),
                           10.5, QFont::Normal, refused ? DS::Color::danger : DS::System::secondaryLabel);
    line->setObjectName(QStringLiteral("settings.recordingStatus"));
    status->addWidget(line, 1);
    body->addLayout(status);
  }
  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(0, 2, 0, 0);
  footer->setSpacing(10);
  reset_ = DSPillButton::scroll(QStringLiteral("恢复默认按键"), nullptr, 26);
  connect(reset_, &QPushButton::clicked, this, [&keys, &capture] {
    // Recording is cancelled first, so no capture is left waiting to rebind a key after the
    // defaults are back.
    capture.cancel();
    keys.reset();
  });
  footer->addWidget(reset_);
  footer->addStretch(1);
  footer->addWidget(text(QStringLiteral("方向键、Esc、Enter、空格为固定导航键"), 10, QFont::Normal, DS::System::tertiaryLabel, false));
  body->addLayout(footer);
  page->addWidget(section);
  page->addStretch(1);
}
