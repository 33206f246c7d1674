/*
 * Keeps the index's change counters in the meta table, together with a log of the domains each
 * revision touched, so a client can learn what changed since the revision it last saw. bump()
 * reads the state, raises both counters, stores them, logs the domains and trims the log.
 * domainsSince() merges the logged sets after a given revision. Because bump() reads before it
 * writes, it relies on the caller's write transaction to keep two changes from taking the same
 * number.
 */
#include "index/Revision.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace orvane {

namespace {

// A key not yet stored gives an empty string, which toInt() turns into 0.
std::string metaValue(Connection& db, const char* key) {
  auto st = db.prepare("SELECT value FROM meta WHERE key = ?");
  st.bind(1, key);
  return st.step() ? st.text(0) : std::string();
}

void setMeta(Connection& db, const char* key, const std::string& value) {
  db.prepare("INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value")
      .bind(1, key)
      .bind(2, value)
      .run();
}

std::string nowIso() {
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  // UTC, as the literal Z in the format below promises.
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Empty text, as before the first change, and text that stoll rejects both count as 0.
std::int64_t toInt(const std::string& text) {
  try {
    return text.empty() ? 0 : std::stoll(text);
  } catch (...) {
    return 0;
  }
}

}  // namespace

RevisionState Revision::read(Connection& db) {
  RevisionState state;
  state.dbRevision = toInt(metaValue(db, "db_revision"));
  state.changeSeq = toInt(metaValue(db, "change_seq"));
  state.lastChangeAt = metaValue(db, "last_change_at");
  // With exceptions off, empty or broken text parses to a discarded value, which is not an array,
  // so the domain list stays empty.
  const auto domains = nlohmann::json::parse(metaValue(db, "changed_domains"), nullptr, false);
  if (domains.is_array()) {
    for (const auto& d : domains) {
      if (d.is_string()) state.changedDomains.push_back(d.get<std::string>());
    }
  }
  return state;
}

RevisionState Revision::bump(Connection& db, const std::set<std::string>& domains) {
  RevisionState state = read(db);
  state.dbRevision += 1;
  state.changeSeq += 1;
  state.changedDomains.assign(domains.begin(), domains.end());
  state.lastChangeAt = nowIso();
  setMeta(db, "db_revision", std::to_string(state.dbRevision));
  setMeta(db, "change_seq", std::to_string(state.changeSeq));
  setMeta(db, "changed_domains", nlohmann::json(state.changedDomains).dump());
  setMeta(db, "last_change_at", state.lastChangeAt);
  db.prepare("INSERT OR REPLACE INTO revision_domains (db_revision, domains) VALUES (?, ?)")
      .bind(1, state.dbRevision)
      .bind(2, nlohmann::json(state.changedDomains).dump())
      .run();
  // Keeps the newest kLoggedRevisions rows: at revision 1500 it deletes up to 500 and leaves 501
  // to 1500. Up to revision 1000 the bound is zero or less and nothing goes.
  db.prepare("DELETE FROM revision_domains WHERE db_revision <= ?").bind(1, state.dbRevision - kLoggedRevisions).run();
  return state;
}

std::vector<std::string> Revision::domainsSince(Connection& db, std::int64_t since) {
  const std::int64_t current = toInt(metaValue(db, "db_revision"));
  if (since >= current) return {};
  std::set<std::string> domains;
  // Starting past the current revision makes an empty log look too short, so all domains are
  // reported. If the oldest row found is 501, a client at 500 is fully covered (501 is not above
  // 501), but one at 400 is not (501 is above 401).
  std::int64_t oldest = current + 1;
  auto st = db.prepare("SELECT db_revision, domains FROM revision_domains WHERE db_revision > ? ORDER BY db_revision");
  st.bind(1, since);
  while (st.step()) {
    oldest = std::min(oldest, st.int64(0));
    const auto list = nlohmann::json::parse(st.text(1), nullptr, false);
    if (!list.is_array()) continue;
    for (const auto& d : list) {
      if (d.is_string()) domains.insert(d.get<std::string>());
    }
  }
  // Revisions older than the log (or made before it existed) changed who knows what.
  if (oldest > since + 1) domains = {"bursts", "drives", "duplicates", "gallery", "gps"};
  return {domains.begin(), domains.end()};
}

}  // namespace orvane
