/*
 * Lets the user review and change the application's stored photo access. reload() reads the grant
 * from the access file into stored_ and sets the controls from it; the radio buttons and the
 * picker then change only the dialog's own state. chosenGrant() turns that state back into a
 * grant, and applyChoice() is the one place that writes it. Cancelling therefore leaves the file
 * as it was.
 */
#include "PhotoPrivacySettingsDialog.h"

#include "photolibrary/PhotoDialogKit.h"
#include "photolibrary/PhotoLibraryPicker.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using photolib::AccessGrant;
using photolib::AuthorizationStatus;

namespace {

// For Limited the text carries the number of stored identifiers, so a grant with 12 photos shows
// 12. An undecided status leaves the switch and shares the final return with values outside the
// enumeration.
QString statusText(const AccessGrant& grant) {
  switch (grant.status) {
    case AuthorizationStatus::Authorized:
      return QStringLiteral("完全访问");
    case AuthorizationStatus::Limited:
      return QStringLiteral("受限访问（%1 张照片）").arg(grant.limitedIdentifiers.size());
    case AuthorizationStatus::Denied:
      return QStringLiteral("不允许");
    case AuthorizationStatus::Restricted:
      return QStringLiteral("受管理策略限制");
    case AuthorizationStatus::NotDetermined:
      break;
  }
  return QStringLiteral("尚未决定");
}

}  // namespace

PhotoPrivacySettingsDialog::PhotoPrivacySettingsDialog(photolib::PhotoLibrary::Options library, QWidget* parent)
    : QDialog(parent), library_(std::move(library)) {
  setWindowTitle(QStringLiteral("系统相册权限"));
  setMinimumWidth(460);

  auto* heading = new QLabel(QStringLiteral("系统相册"), this);
  QFont large = heading->font();
  large.setBold(true);
  // Relative to the user's font: a 10 point label becomes a 14 point heading.
  large.setPointSizeF(large.pointSizeF() * 1.4);
  heading->setFont(large);
  auto* intro = new QLabel(QStringLiteral("下列应用请求过访问你的系统相册。"), this);
  auto* location = new QLabel(QStringLiteral("系统相册：%1").arg(library_.path), this);
  location->setWordWrap(true);
  location->setTextInteractionFlags(Qt::TextSelectableByMouse);
  location->setForegroundRole(QPalette::PlaceholderText);

  auto* card = new QFrame(this);
  card->setFrameShape(QFrame::StyledPanel);
  auto* app = new QLabel(QStringLiteral("Orvane"), card);
  QFont bold = app->font();
  bold.setBold(true);
  app->setFont(bold);
  status_ = new QLabel(card);
  status_->setForegroundRole(QPalette::PlaceholderText);
  full_ = new QRadioButton(QStringLiteral("完全访问"), card);
  limited_ = new QRadioButton(QStringLiteral("受限访问（仅所选照片）"), card);
  none_ = new QRadioButton(QStringLiteral("不允许"), card);
  pick_ = new QPushButton(QStringLiteral("选择照片…"), card);
  restrictedNote_ = new QLabel(QStringLiteral("此设备的管理策略不允许更改系统相册访问权限。"), card);
  restrictedNote_->setWordWrap(true);
  auto* group = new QButtonGroup(this);
  // The group makes the three choices exclusive and gives one toggle signal for all of them.
  for (QRadioButton* button : {full_, limited_, none_}) group->addButton(button);

  auto* cardLayout = new QVBoxLayout(card);
  cardLayout->addWidget(app);
  cardLayout->addWidget(status_);
  cardLayout->addSpacing(4);
  cardLayout->addWidget(full_);
  cardLayout->addWidget(limited_);
  auto* pickRow = new QHBoxLayout;
  // Indents the picker button so that it reads as part of the limited choice above it.
  pickRow->addSpacing(24);
  pickRow->addWidget(pick_);
  pickRow->addStretch();
  cardLayout->addLayout(pickRow);
  cardLayout->addWidget(none_);
  cardLayout->addWidget(restrictedNote_);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  apply_ = buttons->addButton(QStringLiteral("好"), QDialogButtonBox::AcceptRole);
  apply_->setDefault(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 16);
  layout->addWidget(heading);
  layout->addWidget(intro);
  layout->addWidget(location);
  layout->addSpacing(6);
  layout->addWidget(card);
  layout->addStretch();
  layout->addWidget(buttons);

  // Switching from one choice to another toggles two buttons, so this runs twice; updateControls()
  // only derives state and can be repeated freely.
  connect(group, &QButtonGroup::buttonToggled, this, [this] { updateControls(); });
  connect(pick_, &QPushButton::clicked, this, [this] {
    // Starts from the list being edited rather than the stored one, so reopening the picker before
    // saving keeps the earlier picks.
    auto* picker = new PhotoLibraryPicker(library_, limitedIdentifiers_, this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &PhotoLibraryPicker::picked, this, &PhotoPrivacySettingsDialog::setLimitedIdentifiers);
    picker->open();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::accepted, this, &PhotoPrivacySettingsDialog::applyChoice);
  // Comes last, since it touches the widgets made above and relies on the connected signals.
  reload();
}

void PhotoPrivacySettingsDialog::reload() {
  // Both members are set before any button is checked, because each toggle runs updateControls(),
  // which reads them.
  stored_ = photolib::AccessStore(library_.accessFile).grant(library_.application);
  limitedIdentifiers_ = stored_.limitedIdentifiers;
  status_->setText(statusText(stored_));
  const bool restricted = stored_.status == AuthorizationStatus::Restricted;
  // A restricted grant is shown but cannot be edited: the choices are disabled and the note
  // explains why.
  for (QRadioButton* button : {full_, limited_, none_}) button->setEnabled(!restricted);
  restrictedNote_->setVisible(restricted);
  // When the dialog is built with an undecided or restricted grant, none of the three is checked.
  full_->setChecked(stored_.status == AuthorizationStatus::Authorized);
  limited_->setChecked(stored_.status == AuthorizationStatus::Limited);
  none_->setChecked(stored_.status == AuthorizationStatus::Denied);
  // Needed even after the toggles above, as no signal comes when no button changes state.
  updateControls();
}

void PhotoPrivacySettingsDialog::updateControls() {
  pick_->setEnabled(limited_->isEnabled() && limited_->isChecked());
  pick_->setText(limitedIdentifiers_.isEmpty() ? QStringLiteral("选择照片…")
                                               : QStringLiteral("选择照片…（已选 %1 张）").arg(limitedIdentifiers_.size()));
  // With no choice checked chosenGrant() returns the stored grant, so an undecided one keeps the
  // button disabled until the user picks something. Restricted needs its own test, because it
  // would pass the first one.
  apply_->setEnabled(chosenGrant().status != AuthorizationStatus::NotDetermined &&
                     stored_.status != AuthorizationStatus::Restricted);
}

void PhotoPrivacySettingsDialog::setLimitedIdentifiers(const QStringList& identifiers) {
  limitedIdentifiers_ = identifiers;
  // Does not signal when the limited choice is already checked, as it is when the picker is opened
  // from here, so the new count needs the explicit update below.
  limited_->setChecked(true);
  updateControls();
}

// Full access and refusal carry no identifiers, but the edited list stays in the dialog: going
// from limited to full and back brings the picks up again.
AccessGrant PhotoPrivacySettingsDialog::chosenGrant() const {
  if (full_->isChecked()) return {AuthorizationStatus::Authorized, {}};
  if (limited_->isChecked()) return {AuthorizationStatus::Limited, limitedIdentifiers_};
  if (none_->isChecked()) return {AuthorizationStatus::Denied, {}};
  return stored_;
}

void PhotoPrivacySettingsDialog::applyChoice() {
  const AccessGrant grant = chosenGrant();
  QString error;
  // On failure the dialog stays open with the choice intact, so the user can try again, and no
  // change is announced.
  if (!photolib::AccessStore(library_.accessFile).setGrant(library_.application, grant, &error)) {
    PhotoDialogKit::warn(this, QStringLiteral("无法保存系统相册访问权限"), error);
    return;
  }
  // Sent only after the grant was stored, so a listener can read it back from the access file. It
  // is sent even if the choice equals the old one.
  emit grantChanged(grant.status);
  accept();
}
