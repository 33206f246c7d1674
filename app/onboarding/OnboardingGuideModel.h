#pragma once

#include "photolib/AuthorizationStatus.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class NativeEngine;

// What one showing of the first-run guide knows and decides, apart from its widgets: the
// stored scan scope and folder, the message about the last folder choice or scan, whether a
// scan was started from the guide, and the permission states its second page shows. The
// guide starts a scan only through startExplicitScan(), which only a button calls.
class OnboardingGuideModel : public QObject {
  Q_OBJECT
 public:
  // How a badge or message is coloured.
  enum class Tone { secondary, accent, success, danger };
  struct Badge {
    QString text;
    Tone tone;
    bool operator==(const Badge&) const = default;
  };
  struct Dependencies {
    // The system photo library's read-write access, read and never requested.
    std::function<photolib::AuthorizationStatus()> photoAccess;
    // Calls `changed` whenever that access may have changed, for as long as `owner` lives.
    std::function<void(QObject* owner, std::function<void()> changed)> observePhotoAccess;
    // Opens a system settings page by its address.
    std::function<void(const QUrl&)> openSettings;
  };

  static inline const QString kScanModeKey = QStringLiteral("OrvaneScanMode");
  static inline const QString kScanFolderKey = QStringLiteral("OrvaneScanFolder");
  static inline const QString kPhotosPrivacyUrl =
      QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Photos");

  OnboardingGuideModel(NativeEngine& engine, Dependencies dependencies, QObject* parent = nullptr);

  NativeEngine& engine() const { return engine_; }
  bool serviceIsReady() const;

  // ---- scan scope and folder
  QString scanMode() const;
  QString scanFolderPath() const;
  // The stored scope when it is one of "custom", "full_mac", "full_disk"; else "full_mac".
  QString normalizedScanMode() const;
  // "未选择文件夹", or the stored folder's last component.
  QString selectedFolderName() const;
  // Why the start buttons wait, by the service's phase; empty while it is ready.
  QString serviceStatusInlineHint() const;
  // "当前已选范围：" and the scope's label.
  QString scopeSummary() const;
  // A scope card was clicked: only the stored scope changes.
  void chooseScope(const QString& mode);
  // The folder panel closed with a folder or with nothing; no scan starts either way.
  void folderChosen(const std::optional<QString>& path);
  // The only way the guide starts a scan. When the service then refuses it, the message line
  // says so instead of reporting a start.
  void startExplicitScan(const QString& mode, const QString& folderPath);
  // Whether the scope page's start button may be pressed.
  bool canStartScopeScan() const;

  const std::optional<QString>& folderStatusText() const { return folderStatusText_; }
  bool folderStatusIsWarning() const { return folderStatusIsWarning_; }
  bool didStartScanInSession() const { return didStartScanInSession_; }

  // ---- permissions
  photolib::AuthorizationStatus photoKitStatus() const { return photoKitStatus_; }
  void rereadPhotoKitStatus();
  bool isCheckingPermissions() const { return isCheckingPermissions_; }
  const std::optional<QString>& permissionFeedback() const { return permissionFeedback_; }
  Badge fdaBadge() const;
  QString fdaDetail() const;
  Badge photosBadge() const;
  // Rereads the photo library's access and, when the service is ready, whether the library's
  // folders can be read.
  QCoro::Task<> recheckPermissions();
  // Whether the service named folders of the library this user cannot read.
  bool canRevealUnreadableFolders() const;
  // Shows those folders in the file manager, where their permissions are changed.
  void revealUnreadableFolders();
  void openPhotosPrivacySettings();

 signals:
  void changed();

 private:
  void setFolderStatus(const QString& text, bool warning);

  NativeEngine& engine_;
  Dependencies dependencies_;
  std::optional<QString> folderStatusText_;
  bool folderStatusIsWarning_ = false;
  bool didStartScanInSession_ = false;
  photolib::AuthorizationStatus photoKitStatus_;
  // A start was sent and the service has not answered yet.
  bool awaitingScanOutcome_ = false;
  // A start was sent and its message (refusal or start) has not come yet.
  bool answerPending_ = false;
  bool isCheckingPermissions_ = false;
  std::optional<QString> permissionFeedback_;
};
