#pragma once

#include "core/WorkspaceContext.h"

#include <QSet>
#include <QString>
#include <QVariantMap>

#include <array>
#include <functional>
#include <map>
#include <vector>

class QWidget;

// How each tab's workspace comes to be. A module registers its tab's entry once, before the
// main window opens, from its own registration function; main() calls every module's function
// in one place. A tab without an entry shows a placeholder page titled with the tab's title.
//
//   void registerCullWorkspace(WorkspaceRegistry& registry) {
//     registry.registerWorkspace(NativeTab::cull, {
//         .build = [](WorkspaceContext& c) -> QWidget* { return new NativeCullView(cullStore(c)); },
//         .load = [](WorkspaceContext& c) { cullStore(c).loadOverviewIfNeeded(); },
//         .ready = [](WorkspaceContext& c) { cullStore(c).loadOverviewIfNeeded(); },
//         .indexChanged = [](WorkspaceContext& c, const WorkspaceRegistry::IndexChange& change) {
//           if (auto* store = c.existingStore<NativeCullStore>(); store && change.inFront) store->reloadOverview();
//         },
//     });
//   }
//
// Besides its page a workspace registers what it does when the world outside it changes
// (the library's index, a volume, a requested refresh); the window calls these for every
// registered workspace, in front or not, and the hook decides. A module without a tab
// (memory-card ingest, say) registers the same hooks with addHandlers(). Sheets are
// registered by id (core/WorkspacePresenter.h names them).
//
// Header-only and free of widget code, so every workspace module can register.
class WorkspaceRegistry {
 public:
  // The library's index changed while the service is ready.
  struct IndexChange {
    QSet<QString> domains;     // the "changed_domains" words; empty when the poster named none
    bool inFront = false;      // the workspace is the one in front
    bool scanRunning = false;  // a scan goes on: more changes follow about every second
    bool touches(const QString& domain) const { return domains.contains(domain); }
  };
  // A user volume came or went while the service is ready (one mounted during start-up is
  // reported once the service is ready).
  struct VolumeChange {
    bool mounted = true;
    QString name;       // the volume's label, else the last component of its path; may be empty
    QString mountPath;  // may be empty
  };
  using IndexChangeHook = std::function<void(WorkspaceContext&, const IndexChange&)>;
  using VolumeChangeHook = std::function<void(WorkspaceContext&, const VolumeChange&)>;

  struct Handlers {
    // In front: bring the store up to date now (a forced reload, not a load-if-needed,
    // which would skip a loaded store). Behind: mark the store stale when the change
    // touches its domain, so the next visit reloads; a hidden page need not fetch.
    // Stores that do not exist yet are left alone (WorkspaceContext::existingStore).
    IndexChangeHook indexChanged;
    VolumeChangeHook volumeChanged;
    // Someone asked the photo library to reload (menu, undo, drives).
    std::function<void(WorkspaceContext&)> libraryRefreshed;
  };

  struct Sheet {
    // The sheet's title, also shown while no module fills it.
    QString title;
    // The content; `close` dismisses the sheet. Empty: the sheet opens empty.
    std::function<QWidget*(WorkspaceContext&, const QVariantMap& arguments, std::function<void()> close)> build;
    // Runs whenever the sheet goes away, however it was closed.
    std::function<void(WorkspaceContext&)> closed;
  };

  struct Entry {
    // Builds the tab's page, once per workspace deck. Empty: the placeholder page.
    std::function<QWidget*(WorkspaceContext&)> build;
    // Runs every time the tab is selected (after the tab is in front), to start its store's
    // first load; the stores' load-if-needed calls make repeats cheap.
    std::function<void(WorkspaceContext&)> load;
    // Runs every time the core service becomes ready, whichever tab is in front.
    std::function<void(WorkspaceContext&)> ready;
    // The detail column's subtitle while the tab is in front. Empty: the shell's own rule.
    std::function<QString(WorkspaceContext&)> subtitle;
    // As in Handlers, for this tab's workspace.
    IndexChangeHook indexChanged;
    VolumeChangeHook volumeChanged;
    std::function<void(WorkspaceContext&)> libraryRefreshed;
    // Whether the workspace shows while the core service is not ready (starting or failed),
    // asked when the tab or the service's phase changes: it has something of its own to
    // show, such as an offline copy. Empty: the startup or failure view stands in for it.
    std::function<bool(WorkspaceContext&)> showsWhileOffline;
  };

  static WorkspaceRegistry& shared() {
    static WorkspaceRegistry registry;
    return registry;
  }

  // Replaces the tab's entry.
  void registerWorkspace(NativeTab tab, Entry entry) { entries_[index(tab)] = std::move(entry); }
  const Entry& entry(NativeTab tab) const { return entries_[index(tab)]; }
  bool hasWorkspace(NativeTab tab) const { return static_cast<bool>(entry(tab).build); }

  // Hooks of a module without a tab; kept in the order added.
  void addHandlers(Handlers handlers) { handlers_.push_back(std::move(handlers)); }
  const std::vector<Handlers>& handlers() const { return handlers_; }

  // Replaces the sheet of that id.
  void registerSheet(const QString& id, Sheet sheet) { sheets_[id] = std::move(sheet); }
  // The registered sheet, or none.
  const Sheet* sheet(const QString& id) const {
    const auto it = sheets_.find(id);
    return it == sheets_.end() ? nullptr : &it->second;
  }

  // The toolbar's task-center button; the toolbar leaves its place empty while none is set.
  void registerTaskCenterButton(std::function<QWidget*(WorkspaceContext&)> build) {
    taskCenterButton_ = std::move(build);
  }
  const std::function<QWidget*(WorkspaceContext&)>& taskCenterButton() const { return taskCenterButton_; }

 private:
  static size_t index(NativeTab tab) { return static_cast<size_t>(tab); }
  std::array<Entry, 9> entries_;
  std::vector<Handlers> handlers_;
  std::map<QString, Sheet> sheets_;
  std::function<QWidget*(WorkspaceContext&)> taskCenterButton_;
};
