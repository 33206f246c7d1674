#include "NativeStartupDiagnostics.h"

#include "design/LocalizedFileDialogModel.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QGridLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>

QJsonObject NativeStartupDiagnostics::report(const QString& phase, bool serverReady, std::optional<int> exitCode) {
  QJsonObject r;
  r.insert(QStringLiteral("generated_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
  r.insert(QStringLiteral("os"), QSysInfo::prettyProductName());
  r.insert(QStringLiteral("kernel"), QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion());
  r.insert(QStringLiteral("cpu_architecture"), QSysInfo::currentCpuArchitecture());
  r.insert(QStringLiteral("app_name"), QCoreApplication::applicationName());
  r.insert(QStringLiteral("app_version"), QCoreApplication::applicationVersion());
  r.insert(QStringLiteral("app_path"), QCoreApplication::applicationFilePath());
  r.insert(QStringLiteral("qt_version"), QString::fromLatin1(qVersion()));
  r.insert(QStringLiteral("startup_state"), phase);
  r.insert(QStringLiteral("service_ready"), serverReady);
  r.insert(QStringLiteral("service_exit_code"), exitCode ? QJsonValue(*exitCode) : QJsonValue(QJsonValue::Null));
  return r;
}

bool NativeStartupDiagnostics::write(const QString& path, const QJsonObject& report) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(QJsonDocument(report).toJson(QJsonDocument::Indented));
  return file.commit();
}

void NativeStartupDiagnostics::exportReport(const QString& phase, bool serverReady, std::optional<int> exitCode) {
  const QJsonObject content = report(phase, serverReady, exitCode);
  auto* dialog = new QFileDialog(QApplication::activeWindow(), QStringLiteral("导出启动诊断"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setOption(QFileDialog::DontUseNativeDialog);  // the explanation needs a place of its own
  LocalizedFileDialogModel::install(*dialog);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setNameFilter(QStringLiteral("JSON (*.json)"));
  dialog->setDefaultSuffix(QStringLiteral("json"));
  dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
  dialog->selectFile(QStringLiteral("Orvane-startup-diagnostics.json"));
  if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
    grid->addWidget(new QLabel(QStringLiteral("包含系统版本、芯片、应用签名和服务状态。")), grid->rowCount(), 0, 1, -1);
  }
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [dialog, content](const QString& path) {
    if (!write(path, content)) QMessageBox::warning(dialog->parentWidget(), QString(), QStringLiteral("诊断报告无法保存"));
  });
  dialog->open();
}
