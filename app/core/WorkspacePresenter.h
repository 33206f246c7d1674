#pragma once

#include <QString>
#include <QVariantMap>

class QWidget;
struct GalleryStack;

// The sheets the window presents, by id. A module fills one by registering it with the
// workspace registry; until then the sheet opens empty with its title and a close button.
namespace Sheets {
// Capture-time editing; arguments "paths" (QStringList) and "groupCount" (int).
inline const QString timeEdit = QStringLiteral("timeEdit");
// The first-run guide. It marks the guide finished ("OrvaneOnboardingCompleted.v1") before it
// closes itself; the tour of the tab in front follows.
inline const QString onboarding = QStringLiteral("onboarding");
inline const QString operationHistory = QStringLiteral("operationHistory");
// The portfolio export of a hand-off; argument "token" (the token id as a string). The
// presenter opens it for the hand-off coordinator's portfolio token.
inline const QString portfolioExport = QStringLiteral("portfolioExport");
// The memory-card ingest; its module presents and dismisses it as its store asks.
inline const QString cardIngest = QStringLiteral("cardIngest");
}  // namespace Sheets

// The window's one place for what opens over the workspaces: sheets, the photo preview,
// quick look and the memory-card prompt. Workspaces reach it through their context.
class WorkspacePresenter {
 public:
  virtual ~WorkspacePresenter() = default;

  // Opens the sheet; a sheet of that id already open is replaced, since every request is a
  // presentation of its own.
  virtual void presentSheet(const QString& id, const QVariantMap& arguments = {}) = 0;
  virtual void dismissSheet(const QString& id) = 0;
  virtual bool isSheetPresented(const QString& id) const = 0;
  // Whether a module fills the sheet; an unfilled one would open empty.
  virtual bool canPresentSheet(const QString& id) const {
    Q_UNUSED(id);
    return true;
  }

  // The photo surfaces of the library: the preview sheet (on the RAW file when asked) and
  // the quick look overlay with its keys.
  virtual void presentPreview(const GalleryStack& stack, bool initiallyRaw) = 0;
  virtual void presentQuickLook(const GalleryStack& stack) = 0;

  // The memory-card prompt in the window's bottom-trailing corner, hidden while the ingest
  // sheet is up. The presenter takes the widget over; none removes the prompt.
  virtual void showCardPrompt(QWidget* prompt) = 0;
};
