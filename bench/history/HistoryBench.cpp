// The history list over many recorded operations, the undo of a large Trash batch, and the
// service's CPU while the task center polls the overview every 1.6 s with nothing running.
//
//   bin/bench_history [operations, default 10000] [files to undo, default 1000] [idle seconds, default 60]
#include "../BenchSupport.h"

#include "index/Database.h"
#include "index/Indexer.h"
#include "journal/Operations.h"
#include "../support/BenchHome.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Adds user and system time over all threads of the process. The service runs in this same
// process, so its work and the client's are both in the figure, and only the difference between
// two calls says anything about a span.
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const int operations = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int files = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int idleSeconds = argc > 3 ? std::atoi(argv[3]) : 60;
  const fs::path root = fs::temp_directory_path() / ("bench-history-" + std::to_string(::getpid()));
  bench::homeAt(root);
  fs::create_directories(root);
  ::setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);

  orvane::Database db((root / "index.sqlite").string());
  db.write([&](orvane::Connection& c) {
    for (int i = 0; i < operations; ++i) {
      // Every field stays in range, the day at most 28, so the date exists in any month. Operation
      // 1000 gets 2025-05-21T16:40:16. The stamps do not rise with i, so newest first is not
      // simply the reverse of the order of recording.
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "2025-%02d-%02dT%02d:%02d:%02d", 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i / 60) % 60);
      // Each third operation, from 0 on, is a folder_merge and the other two are trash, so the
      // filtered list below still has about two thirds of the rows to choose from. The id begins
      // with "trash-" for both kinds.
      orvane::Operation op{"trash-" + std::to_string(i), i % 3 ? "trash" : "folder_merge", "done", stamp, stamp, {}};
      // Two restorable entries and one failed per operation. The paths are only names: nothing is
      // written under /photos.
      for (int e = 0; e < 3; ++e) {
        op.entries.push_back({"/photos/" + std::to_string(i) + "-" + std::to_string(e) + ".jpg", "", "", "",
                              e == 2 ? "failed" : "restorable", ""});
      }
      orvane::Operations::record(c, op);
    }
  });
  bench::LocalService service(db, (root / "core").string());

  // The anchor: the same 120 operations with their entries counted, read in this process with
  // one plain query and encoded as JSON, without HTTP or the list's undo checks; interleaved.
  const auto plainList = [&](const std::string& kind) {
    orvane::Connection& reader = db.reader();
    orvane::ReadTransaction snapshot(reader);
    // The limit is the same 120 as in the request, so both sides return equally many rows. The
    // placeholder ?1 is in the text only when a kind is asked for.
    auto st = reader.prepare(std::string("SELECT o.op_id, o.kind, o.status, o.created_at, o.finished_at, "
                                         "(SELECT COUNT(*) FROM operation_entries e WHERE e.op_id = o.op_id) "
                                         "FROM operations o ") +
                             (kind == "all" ? "" : "WHERE o.kind = ?1 ") + "ORDER BY o.created_at DESC LIMIT 120");
    // Bound under the same condition that put ?1 into the query; with "all" there is no parameter
    // to bind.
    if (kind != "all") st.bind(1, kind);
    nlohmann::json rows = nlohmann::json::array();
    while (st.step()) {
      rows.push_back({{"op_id", st.text(0)}, {"kind", st.text(1)}, {"status", st.text(2)}, {"created_at", st.text(3)},
                      {"finished_at", st.text(4)}, {"total", st.int64(5)}});
    }
    // Handing back the length makes the encoding count as used work. Even without rows the text is
    // {"operations":[]}, 17 characters, so an empty table does not read as a failure.
    return nlohmann::json{{"operations", std::move(rows)}}.dump().size();
  };
  for (const char* kind : {"all", "trash"}) {
    bench::Figures list;
    bench::Figures anchor;
    // Service and plain query take turns, so a change in the machine's load falls on both. With
    // 300 samples the p99 rests on the slowest few.
    for (int i = 0; i < 300; ++i) {
      auto t0 = Clock::now();
      auto res = service.client().Get(std::string("/api/history/operations?kind=") + kind + "&limit=120");
      if (!res || res->status != 200) return std::fprintf(stderr, "list failed\n"), 1;
      list.add(msSince(t0));
      t0 = Clock::now();
      if (plainList(kind) == 0) return std::fprintf(stderr, "plain list failed\n"), 1;
      anchor.add(msSince(t0));
    }
    std::printf("history list of %d operations, kind=%s, 120 rows: p50 %.2f ms, p99 %.2f ms; "
                "plain query in process: p50 %.2f ms, p99 %.2f ms; p99 ratio %.2f\n",
                operations, kind, list.at(0.5), list.at(0.99), anchor.at(0.5), anchor.at(0.99),
                list.at(0.99) / anchor.at(0.99));
  }

  // A Trash batch of real files, then its undo.
  const fs::path library = root / "Library";
  fs::create_directories(library);
  nlohmann::json paths = nlohmann::json::array();
  for (int i = 0; i < files; ++i) {
    const fs::path file = library / ("p" + std::to_string(i) + ".jpg");
    // The number makes each file's content different. The stream is a temporary, closed at the end
    // of the statement, so the file is complete before the scan reads it.
    std::ofstream(file) << "photo " << i << std::string(4096, 'x');
    paths.push_back(file.string());
  }
  {
    // The root is registered before it is scanned, and the block ends the indexer's life before
    // the Trash request goes out.
    orvane::Indexer indexer(db, (root / "core").string());
    indexer.registerRoot(library.string(), "custom", "library");
    indexer.scanRoot(library.string(), nullptr);
  }
  auto trashed = service.client().Post("/api/macos/trash", nlohmann::json{{"file_paths", paths}}.dump(), "application/json");
  if (!trashed || trashed->status != 200) return std::fprintf(stderr, "trash failed\n"), 1;
  const std::string batch = nlohmann::json::parse(trashed->body).value("batch_id", "");
  // Started after the Trash answer has been parsed, so only the undo request is timed.
  const auto t0 = Clock::now();
  auto undone = service.client().Post("/api/history/operations/" + batch + "/undo");
  const double undoMs = msSince(t0);
  if (!undone || undone->status != 200) return std::fprintf(stderr, "undo failed\n"), 1;
  // The restored count is the service's own and is 0 if the field is absent. A count below the
  // number of files shows here but does not fail the run.
  std::printf("undo of a %d-file Trash batch: %.0f ms (restored %d)\n", files, undoMs,
              nlohmann::json::parse(undone->body).value("restored", 0));

  // Idle: the overview asked every 1.6 s, as the task center does while its popover is open.
  const double cpu0 = cpuSeconds();
  const auto idle0 = Clock::now();
  int polls = 0;
  // The time is checked only before a poll, so the loop runs past the limit by up to one pause and
  // one request. With 60 s and quick answers it polls 38 times, at 0, 1.6 and so on to 59.2 s.
  while (msSince(idle0) < idleSeconds * 1000.0) {
    auto res = service.client().Get("/api/tasks/overview");
    if (!res || res->status != 200) return std::fprintf(stderr, "overview failed\n"), 1;
    ++polls;
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  }
  // Divides by the time that really passed, not by the seconds asked for, because of that overrun.
  // For example, 0.6 CPU seconds over 60 s is 1 %.
  const double share = (cpuSeconds() - cpu0) / (msSince(idle0) / 1000.0) * 100.0;
  std::printf("task overview polled %d times over %d s: %.3f %% of one core (service and client in one process)\n", polls,
              idleSeconds, share);
  fs::remove_all(root);
  return 0;
}
