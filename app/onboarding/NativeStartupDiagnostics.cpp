#include "NativeStartupDiagnostics.h"

#include "BundleIntegrity.h"

#include "core/Paths.h"
#include "design/DSConfirmBox.h"
#include "design/LocalizedFileDialogModel.h"
#include "platform/FileManager.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {
const QString kResources = QStringLiteral("share/orvane");
const QString kServiceExecutable = QStringLiteral("orvane-core");

std::function<void(const QString&)>& revealHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}
}  // namespace

void NativeStartupDiagnostics::setReveal(std::function<void(const QString&)> reveal) { revealHook() = std::move(reveal); }

QString NativeStartupDiagnostics::maskingHome(const QString& text, const QString& homeFolder) {
  QString home = homeFolder;
  while (home.size() > 1 && home.endsWith(QLatin1Char('/'))) home.chop(1);
  if (home.isEmpty() || home == QLatin1String("/")) return text;
  // Only where the home folder ends a path component: /home/ab stays whole for /home/a.
  static const QString kAfter = QStringLiteral("(?![^/\\s\"'，。：；、）)」,;:])");
  QString masked = text;
  masked.replace(QRegularExpression(QRegularExpression::escape(home) + kAfter), QStringLiteral("~"));
  return masked;
}

QJsonObject NativeStartupDiagnostics::facts(const QString& phase, bool serverReady, std::optional<int> exitCode,
                                            const QDateTime& createdAt, const QString& installRoot,
                                            const QString& homeFolder) {
  const QString resources = installRoot.isEmpty() ? QString() : QDir(installRoot).filePath(kResources);
  const QFileInfo service(resources.isEmpty() ? QString() : QDir(resources).filePath(kServiceExecutable));
  QJsonObject r;
  r.insert(QStringLiteral("schema_version"), 1);
  r.insert(QStringLiteral("created_at"), createdAt.toUTC().toString(Qt::ISODate));
  // The key keeps its name: it is the file's format. The value is this system's.
  r.insert(QStringLiteral("macos_version"), QStringLiteral("%1 (%2 %3)")
                                                .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(),
                                                     QSysInfo::kernelVersion()));
  r.insert(QStringLiteral("architecture"), QSysInfo::currentCpuArchitecture());
  r.insert(QStringLiteral("app_version"), QCoreApplication::applicationVersion());
  r.insert(QStringLiteral("app_build"), qApp ? qApp->property("orvaneBuild").toString() : QString());
  r.insert(QStringLiteral("minimum_macos"), QString());  // no minimum system version applies here
  r.insert(QStringLiteral("startup_state"), maskingHome(phase, homeFolder));
  r.insert(QStringLiteral("service_ready"), serverReady);
  r.insert(QStringLiteral("service_exit_code"), exitCode ? QJsonValue(*exitCode) : QJsonValue(QJsonValue::Null));
  // The service is our own executable, not an interpreter and a script: both members ask for it.
  r.insert(QStringLiteral("python_executable_present"), service.isFile() && service.isExecutable());
  r.insert(QStringLiteral("server_entry_present"), service.exists());
  return r;
}

QByteArray NativeStartupDiagnostics::completeReport(QJsonObject facts, const QString& installRoot) {
  facts.insert(QStringLiteral("strict_signature_valid"), BundleIntegrity::verify(installRoot));
  return QJsonDocument(facts).toJson(QJsonDocument::Indented);  // the keys come sorted
}

QCoro::Task<std::optional<QString>> NativeStartupDiagnostics::save(QString path, QJsonObject facts,
                                                                   QString installRoot) {
  // The check may take up to its time limit: the window stays responsive meanwhile.
  auto check = [facts, installRoot] { return completeReport(facts, installRoot); };
  QFuture<QByteArray> checked = QtConcurrent::run(check);
  const QByteArray bytes = co_await checked;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) co_return file.errorString();
  file.write(bytes);
  if (!file.commit()) co_return file.errorString();
  co_return std::nullopt;
}

void NativeStartupDiagnostics::exportReport(const QString& phase, bool serverReady, std::optional<int> exitCode) {
  // A panel of its own, not a sheet: the main window may be what does not work.
  auto* dialog = new QFileDialog(nullptr, QStringLiteral("导出启动诊断"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setOption(QFileDialog::DontUseNativeDialog);  // the explanation needs a place of its own
  LocalizedFileDialogModel::install(*dialog);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setNameFilter(QStringLiteral("JSON (*.json)"));
  dialog->setDefaultSuffix(QStringLiteral("json"));
  dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
  dialog->selectFile(kFileName);
  if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
    grid->addWidget(new QLabel(QStringLiteral("包含系统版本、芯片、应用签名和服务状态。")), grid->rowCount(), 0, 1, -1);
  }
  QObject::connect(dialog, &QFileDialog::fileSelected, qApp, [phase, serverReady, exitCode](const QString& path) {
    const QString root = BundleIntegrity::runningInstallRoot();
    const QJsonObject gathered =
        facts(phase, serverReady, exitCode, QDateTime::currentDateTimeUtc(), root, Paths::home());
    const auto finish = [path](std::optional<QString> error) {
      if (!error) {
        if (revealHook()) {
          revealHook()(path);
        } else {
          // Saved either way; the box says where, since the file manager could not show it.
          FileManager::reveal({path}, qApp, [path](const QString& failure) {
            QMessageBox* box = DSConfirmBox::make({.title = QStringLiteral("诊断报告已保存"),
                                                   .detail = failure + QStringLiteral("\n") + path,
                                                   .action = QStringLiteral("好"),
                                                   .cancel = QString(),
                                                   .icon = QMessageBox::Information},
                                                  nullptr);
            box->open();
          });
        }
        return;
      }
      QMessageBox alert(QMessageBox::Warning, QStringLiteral("导出启动诊断"), QStringLiteral("诊断报告无法保存"),
                        QMessageBox::Ok);
      alert.setInformativeText(*error);
      alert.exec();
    };
    save(path, gathered, root).then(finish);
  });
  dialog->show();
}
