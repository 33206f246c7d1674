#pragma once

#include "core/WorkspacePresenter.h"

// A window presenter for workspace tests that presents nothing: no sheet is ever open.
class NoSheetsPresenter : public WorkspacePresenter {
 public:
  void presentSheet(const QString&, const QVariantMap&) override {}
  void dismissSheet(const QString&) override {}
  bool isSheetPresented(const QString&) const override { return false; }
  void presentPreview(const GalleryStack&, bool) override {}
  void presentQuickLook(const GalleryStack&) override {}
  void showCardPrompt(QWidget*) override {}
};
