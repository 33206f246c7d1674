/*
 * Builds the main window's menus and routes their entries. Tabs and the gallery refresh post to
 * the shared notification hub, so the menu needs no pointer to the views that react, while scans
 * and the diagnostics export call the engine directly.
 */
#include "NativeCommands.h"

#include "core/NativeEngine.h"
#include "core/NotificationHub.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

void NativeCommands::requestTab(const QString& raw) {
  NotificationHub::shared().post(Notifications::TabRequested, {{Notifications::TabKey, raw}});
}

void NativeCommands::install(QMainWindow& window, NativeEngine& engine, std::function<void()> openSettings) {
  QMenuBar* bar = window.menuBar();

  // No entry opens a second main window.
  QMenu* file = bar->addMenu(QStringLiteral("文件"));
  // The callback is moved into the action's connection, so the parameter must not be used below
  // this line.
  QAction* settings = file->addAction(QStringLiteral("设置…"), std::move(openSettings));
  settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  // On macOS, Qt uses the role to move the entry into the application menu; the same goes for the
  // quit entry.
  settings->setMenuRole(QAction::PreferencesRole);
  file->addSeparator();
  QAction* quit = file->addAction(QStringLiteral("退出 Orvane"), qApp, &QCoreApplication::quit);
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  quit->setMenuRole(QAction::QuitRole);

  QMenu* photos = bar->addMenu(QStringLiteral("照片"));
  const struct {
    const char* title;
    Qt::Key key;
    const char* tab;
  } tabs[] = {
      {"照片库", Qt::Key_1, "gallery"},   {"光影志", Qt::Key_0, "lumenAtlas"}, {"重复照片", Qt::Key_2, "duplicates"},
      {"选片台", Qt::Key_3, "cull"},      {"连拍选片", Qt::Key_4, "bursts"},   {"拍摄地图", Qt::Key_5, "map"},
  };
  for (const auto& item : tabs) {
    const QString raw = QString::fromLatin1(item.tab);
    // The lambda holds its own copy of the raw value, as the loop's variables are gone by the time
    // the action fires.
    QAction* action = photos->addAction(QString::fromUtf8(item.title), [raw] { requestTab(raw); });
    action->setShortcut(QKeySequence(Qt::CTRL | item.key));
  }
  photos->addSeparator();
  QAction* refresh = photos->addAction(QStringLiteral("刷新照片库"),
                                       [] { NotificationHub::shared().post(Notifications::RefreshGallery); });
  refresh->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));

  QMenu* scan = bar->addMenu(QStringLiteral("扫描"));
  // Passing the engine as context ends the connection when the engine is destroyed, so the
  // captured reference is not used after that.
  scan->addAction(QStringLiteral("个人照片（推荐）"), &engine,
                  [&engine] { engine.startScan(QStringLiteral("full_mac"), QString()); });
  scan->addAction(QStringLiteral("全盘用户文件"), &engine,
                  [&engine] { engine.startScan(QStringLiteral("full_disk"), QString()); });

  QMenu* help = bar->addMenu(QStringLiteral("帮助"));
  help->addAction(QStringLiteral("导出启动诊断…"), &engine, [&engine] { engine.exportStartupDiagnostics(); });
}
