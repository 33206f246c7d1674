#include "DuplicatesStorageBar.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSInk.h"
#include "design/DSSegmentedControl.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>

DuplicatesStorageBar::DuplicatesStorageBar(QWidget* parent) : QWidget(parent) {
  QVariantList scopes;
  for (const auto scope : DuplicateStoragePolicy::allScopes()) scopes << int(scope);
  scope_ = new DSSegmentedControl(scopes, [](const QVariant& option) {
    return DuplicateStoragePolicy::title(DuplicateStoragePolicy::Scope(option.toInt()));
  });
  scope_->setAccessibilityLabel(QStringLiteral("存储范围"));
  scope_->setControlHeight(26);
  scope_->setEqualWidth(false);
  scope_->setAccentSelection(true);
  scope_->setFocusPolicy(Qt::NoFocus);
  protect_ = new QCheckBox(QStringLiteral("保护外接硬盘备份"));
  DSInk::set(protect_, DS::System::label);
  protect_->setToolTip(QStringLiteral("保留每块硬盘上的备份，并防止跨硬盘的整夹合并。"));
  protect_->setFocusPolicy(Qt::NoFocus);
  protect_->setFont(DS::Font::system(11.5));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(int(DS::Layout::headerH), 8, int(DS::Layout::headerH), 8);
  row->setSpacing(14);
  row->addWidget(scope_);
  row->addWidget(protect_);
  row->addStretch(1);
  setPolicy(shown_);

  connect(scope_, &DSSegmentedControl::selectionChanged, this, [this](const QVariant& option) {
    emit policyPicked({DuplicateStoragePolicy::Scope(option.toInt()), shown_.protectExternalBackups});
  });
  connect(protect_, &QCheckBox::clicked, this, [this](bool checked) {
    // The box shows the store's value until the store says otherwise.
    protect_->setChecked(shown_.protectExternalBackups);
    emit policyPicked({shown_.scope, checked});
  });
}

void DuplicatesStorageBar::setPolicy(const DuplicateStoragePolicy& policy) {
  shown_ = policy;
  scope_->setSelection(int(policy.scope));
  protect_->setChecked(policy.protectExternalBackups);
}


void DuplicatesStorageBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool dark = Appearance::shared().isDark();
  p.fillRect(rect(), DS::Color::canvas.resolve(dark));
  p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), DS::Color::hairline.resolve(dark));
}
