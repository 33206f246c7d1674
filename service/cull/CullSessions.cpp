/*
 * Stores cull sessions in SQLite and builds the replies that show them. A session is a row with
 * ordered groups, each group holds ordered photos, and decisions hang on a photo's path, so a
 * photo without a decision row reads as flag "none", rating 0 and no colour. Whole sessions,
 * groups and photos are written straight to text by JsonText, with photoText and writeGroup giving
 * a photo and a group the same shape in every such reply, while the small counters and lists use
 * nlohmann documents. Analysis and hand-off records are kept as JSON text and spliced into replies
 * unparsed. Most changes also move the session's updated_at, which orders the overview.
 */
#include "cull/CullSessions.h"

#include "base/JsonText.h"
#include "base/PathText.h"
#include "index/Scanner.h"
#include "journal/Operations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>

namespace orvane {

namespace {

constexpr double kBytesPerMb = 1048576.0;

// The photo columns every reply reads, in this order.
constexpr const char* kPhotoColumns =
    "p.path, p.raw_path, p.is_raw, p.width, p.height, p.file_size, p.raw_size, p.camera, p.lens, p.capture_time, "
    "p.sort_time, coalesce(d.flag, 'none'), coalesce(d.rating, 0), coalesce(d.color, ''), p.analysis_score, "
    "p.analysis_reasons, p.analysis_metrics, p.is_best_candidate, p.group_id";
// Zero-based place of p.group_id in kPhotoColumns. photoText reads the other columns by number
// too, so a column added before the end shifts this constant and those numbers together.
constexpr int kGroupIdColumn = 18;

// JSON text written directly: a 1,200-photo session is built and sent within a few
// milliseconds, where a document tree of it takes many times that.
class JsonText {
 public:
  std::string out;

  JsonText& raw(std::string_view text) {
    out += text;
    return *this;
  }
  // The name is written without escaping, so it has to be a plain literal. Setting fresh_ lets the
  // value that follows the colon go in without a comma.
  JsonText& key(std::string_view name) {
    separate();
    out += '"';
    out += name;
    out += "\":";
    fresh_ = true;
    return *this;
  }
  JsonText& str(const std::string& text) {
    separate();
    // By default nlohmann throws on broken UTF-8, which a file name or camera string may contain.
    // The replace handler puts U+FFFD in place of the bad bytes, and dump adds the quotes itself.
    if (!Scanner::isValidUtf8(text.c_str())) {
      out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      return *this;
    }
    out += '"';
    for (const char c : text) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        default:
          if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            out += buf;
          } else {
            out += c;
          }
      }
    }
    out += '"';
    return *this;
  }
  JsonText& num(std::int64_t value) {
    separate();
    out += std::to_string(value);
    return *this;
  }
  // nlohmann prints the shortest text that reads back as the same double, and null for a value
  // that is not finite, so the reply stays valid JSON.
  JsonText& num(double value) { return value_(nlohmann::json(value).dump()); }
  JsonText& boolean(bool value) { return value_(value ? "true" : "false"); }
  // Splices text in as it stands, so it must be one complete JSON value; a broken fragment would
  // spoil the whole reply.
  JsonText& value_(std::string_view text) {
    separate();
    out += text;
    return *this;
  }
  JsonText& open(char bracket) {
    separate();
    out += bracket;
    fresh_ = true;
    return *this;
  }
  // Clearing fresh_ gives the next sibling its comma, even after an empty object or array.
  JsonText& close(char bracket) {
    out += bracket;
    fresh_ = false;
    return *this;
  }

 private:
  // A comma before every member but the first of its object or array.
  void separate() {
    // Traced: open('{') sets fresh_, so the first key gets no comma; num(1) then leaves {"a":1
    // with fresh_ false, and the next key is preceded by a comma.
    if (!fresh_ && !out.empty() && out.back() != '[' && out.back() != '{' && out.back() != ':') out += ',';
    fresh_ = false;
  }
  bool fresh_ = true;
};

// Turns the current row into one photo object. The statement must stand on a row and select
// kPhotoColumns first and in order, because the fields are read by position.
std::string photoText(const Statement& st) {
  const std::string path = st.text(0);
  const std::string raw = st.text(1);
  const std::string sortTime = st.text(10);
  JsonText j;
  j.open('{');
  j.key("path").str(path);
  j.key("raw_path").str(raw);
  j.key("file_name").str(lastPathComponent(path));
  j.key("raw_name").str((raw.empty() ? raw : lastPathComponent(raw)));
  j.key("file_ext").str(lowerExtension(path));
  j.key("raw_ext").str(lowerExtension(raw));
  j.key("width").num(st.int64(3));
  j.key("height").num(st.int64(4));
  j.key("file_size").num(st.int64(5));
  // Megabytes to one decimal: 25,000,000 bytes are 23.84 MB, scaled to 238.4, rounded to 238 and
  // sent as 23.8.
  j.key("raw_size_mb").num(std::round(static_cast<double>(st.int64(6)) / kBytesPerMb * 10.0) / 10.0);
  j.key("is_raw").boolean(st.int64(2) != 0);
  j.key("camera").str(st.text(7));
  j.key("lens").str(st.text(8));
  j.key("capture_time").str(st.text(9));
  // Joins characters 0–3 and 5–6, so the separator between them does not matter: "2024:05:01" and
  // "2024-05-01" both give "2024-05". A sort time shorter than seven characters gives an empty
  // month.
  j.key("capture_month").str(sortTime.size() >= 7 ? sortTime.substr(0, 4) + "-" + sortTime.substr(5, 2) : "");
  j.key("dir").str(parentOf(path));
  j.key("flag").str(st.text(11));
  j.key("rating").num(st.int64(12));
  j.key("color").str(st.text(13));
  // The analysis columns are null until storeAnalysis fills them, and a null column leaves its key
  // out of the reply, so a reader can tell "not analysed" from a score of 0.
  if (auto score = st.optReal(14)) j.key("analysis_score").num(*score);
  // Stored as JSON text by the service itself.
  if (auto reasons = st.optText(15)) j.key("analysis_reasons").value_(*reasons);
  if (auto metrics = st.optText(16)) j.key("analysis_metrics").value_(*metrics);
  if (auto best = st.optInt64(17)) j.key("is_best_candidate").boolean(*best != 0);
  j.close('}');
  // A member of a local object is not moved on return by itself; std::move avoids copying the
  // whole text.
  return std::move(j.out);
}

// "08:30:15 · 连拍 6 张" from the first photo's time and the group's size.
std::string groupTitle(const std::string& captureTime, std::size_t count, std::int64_t index) {
  // In "2024-05-01 08:30:15" the time starts at character 11 and is 8 long, which needs at least
  // 19 characters. A shorter or empty time falls back to the one-based group number, such as "第 3
  // 组".
  std::string head = captureTime.size() >= 19 ? captureTime.substr(11, 8) : "第 " + std::to_string(index) + " 组";
  return head + (count > 1 ? " · 连拍 " + std::to_string(count) + " 张" : " · 单张");
}

// The best guess before any analysis: of frames of one scene, the JPEG holding the most
// bytes holds the most detail, which mostly means the sharpest.
const CullShot& likelyBest(const CullShotGroup& group) {
  // The group must hold at least one shot, since front() on an empty vector is undefined. The
  // strict comparison keeps the earlier shot on a tie: sizes 4, 7 and 7 choose the second.
  const CullShot* best = &group.shots.front();
  for (const auto& shot : group.shots) {
    if (shot.fileSize > best->fileSize) best = &shot;
  }
  return *best;
}

// A group with its photos already written as JSON text.
struct GroupText {
  std::string id;
  // One-based number for display, the stored position plus one.
  std::int64_t index = 0;
  std::string bestPath;
  std::string bestReason;
  // The stored analysis record as JSON text, absent until the group has been analysed.
  std::optional<std::string> analysis;
  // One finished object per photo, in position order. session() writes each of them twice without
  // building it again.
  std::vector<std::string> photos;
  std::string captureTime;
  std::string camera;
  // Photos that have a RAW twin. A photo that is itself a RAW file without a twin is not counted.
  std::int64_t raws = 0;
};

// The groups of a session (or the one named) in order, with their photos and decisions.
std::vector<GroupText> readGroups(Connection& db, const std::string& id, const std::optional<std::string>& only) {
  std::vector<GroupText> groups;
  // Maps a group id to its place in the vector, so the photo rows of the second query find their
  // group.
  std::map<std::string, std::size_t> groupAt;
  auto st = db.prepare(
      "SELECT group_id, position, best_path, best_reason, analysis FROM cull_groups WHERE session_id = ?1 "
      "AND (?2 IS NULL OR group_id = ?2) ORDER BY position");
  // An absent group name has to arrive as SQL NULL, which switches the group filter off in both
  // queries.
  st.bind(1, id).bind(2, only);
  while (st.step()) {
    groupAt[st.text(0)] = groups.size();
    groups.push_back({st.text(0), st.int64(1) + 1, st.text(2), st.text(3), st.optText(4), {}, {}, {}, 0});
  }
  // One query fetches the photos of all wanted groups instead of one query per group. The left
  // join keeps photos nobody has decided on, and kPhotoColumns turns their missing decision into
  // defaults.
  auto photos =
      db.prepare(std::string("SELECT ") + kPhotoColumns +
                 " FROM cull_photos p JOIN cull_groups g ON g.session_id = p.session_id AND g.group_id = "
                 "p.group_id LEFT JOIN cull_decisions d ON d.session_id = p.session_id AND d.path = p.path"
                 " WHERE p.session_id = ?1 AND (?2 IS NULL OR p.group_id = ?2) ORDER BY g.position, p.position");
  photos.bind(1, id).bind(2, only);
  while (photos.step()) {
    // The inner join yields only ids that cull_groups holds, so each has an entry as long as both
    // queries see the same data. Without one, operator[] would quietly add the id with index 0.
    GroupText& g = groups[groupAt[photos.text(kGroupIdColumn)]];
    // Rows come in position order, so the group's time and camera are those of its first photo.
    if (g.photos.empty()) {
      g.captureTime = photos.text(9);
      g.camera = photos.text(7);
    }
    if (!photos.text(1).empty()) ++g.raws;
    g.photos.push_back(photoText(photos));
  }
  return groups;
}

void writeGroup(JsonText& j, const GroupText& g) {
  j.open('{');
  j.key("id").str(g.id);
  j.key("index").num(g.index);
  j.key("title").str(groupTitle(g.captureTime, g.photos.size(), g.index));
  j.key("capture_time").str(g.captureTime);
  j.key("camera").str(g.camera);
  j.key("count").num(static_cast<std::int64_t>(g.photos.size()));
  j.key("raw_count").num(g.raws);
  j.key("best_path").str(g.bestPath);
  j.key("best_reason").str(g.bestReason);
  // Left out, not sent as null, while the group has no analysis.
  if (g.analysis) j.key("analysis").value_(*g.analysis);
  j.key("photos").open('[');
  for (const auto& p : g.photos) j.value_(p);
  j.close(']');
  j.close('}');
}

}  // namespace

// Writes parents before children: the session row, then each group followed by its photos, as the
// foreign keys between them expect. Every group in the spec must hold a shot, because likelyBest
// needs one.
void CullSessions::create(Connection& db, const std::string& id, const CullSessionSpec& spec) {
  const std::string at = Operations::now();
  db.prepare(
        "INSERT INTO cull_sessions (id, name, folder_path, date, status, created_at, updated_at, truncated) "
        "VALUES (?, ?, ?, ?, 'active', ?, ?, ?)")
      .bind(1, id)
      .bind(2, spec.name)
      .bind(3, spec.folderPath)
      .bind(4, spec.date)
      .bind(5, at)
      .bind(6, at)
      .bind(7, spec.truncated)
      .run();
  // Both inserts are prepared once and run again for each row. SQLite wants a reset before a used
  // statement is bound again, hence the reset calls in the loops.
  auto group = db.prepare(
      "INSERT INTO cull_groups (session_id, group_id, position, best_path, best_reason) VALUES (?, ?, ?, ?, ?)");
  auto photo = db.prepare(
      "INSERT INTO cull_photos (session_id, path, group_id, position, raw_path, is_raw, width, height, file_size, "
      "raw_size, camera, lens, capture_time, sort_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (std::size_t g = 0; g < spec.groups.size(); ++g) {
    const CullShotGroup& shots = spec.groups[g];
    char groupId[32];
    // Ids count from one while positions count from zero: the first group is g0001 at position 0.
    // Four digits are the minimum width, so group 10,000 becomes g10000.
    std::snprintf(groupId, sizeof groupId, "g%04zu", g + 1);
    const bool single = shots.shots.size() == 1;
    group.reset();
    group.bind(1, id)
        .bind(2, groupId)
        .bind(3, static_cast<std::int64_t>(g))
        .bind(4, likelyBest(shots).path)
        .bind(5, single ? "单张" : "文件细节最多（分析前的估计）")
        .run();
    for (std::size_t i = 0; i < shots.shots.size(); ++i) {
      const CullShot& s = shots.shots[i];
      photo.reset();
      photo.bind(1, id)
          .bind(2, s.path)
          .bind(3, groupId)
          .bind(4, static_cast<std::int64_t>(i))
          .bind(5, s.rawPath)
          .bind(6, s.isRaw ? 1 : 0)
          .bind(7, s.width)
          .bind(8, s.height)
          .bind(9, s.fileSize)
          .bind(10, s.rawSize)
          .bind(11, s.camera)
          .bind(12, s.lens)
          .bind(13, s.captureTime)
          .bind(14, s.sortTime)
          .run();
    }
  }
}

bool CullSessions::exists(Connection& db, const std::string& id) {
  auto st = db.prepare("SELECT 1 FROM cull_sessions WHERE id = ?");
  st.bind(1, id);
  return st.step();
}

bool CullSessions::remove(Connection& db, const std::string& id) {
  // Groups, photos and decisions go with it (foreign keys).
  db.prepare("DELETE FROM cull_sessions WHERE id = ?").bind(1, id).run();
  // Read directly after the delete, before another statement can replace the count. An unknown id
  // deletes nothing and gives false.
  return db.changes() > 0;
}

void CullSessions::touch(Connection& db, const std::string& id) {
  db.prepare("UPDATE cull_sessions SET updated_at = ? WHERE id = ?").bind(1, Operations::now()).bind(2, id).run();
}

// Counts in one pass over the photos. total() skips the nulls of photos without a decision and
// gives 0.0 when there are no rows, where sum() would give null. It returns a floating-point
// number, so those columns are read with real() and cast back.
nlohmann::json CullSessions::summary(Connection& db, const std::string& id) {
  auto st = db.prepare(
      "SELECT count(*), total(p.raw_path <> ''), total(coalesce(d.flag, 'none') <> 'none' OR coalesce(d.rating, 0) > "
      "0), "
      "total(d.flag = 'pick'), total(d.flag = 'reject'), total(d.rating > 0), "
      "(SELECT count(*) FROM cull_groups g WHERE g.session_id = ?1) "
      "FROM cull_photos p LEFT JOIN cull_decisions d ON d.session_id = p.session_id AND d.path = p.path "
      "WHERE p.session_id = ?1");
  st.bind(1, id);
  st.step();
  const auto photos = st.int64(0);
  const auto reviewed = static_cast<std::int64_t>(st.real(2));
  // Percent to one decimal: 1 of 3 photos is 333.3 per mille, rounded to 333 and sent as 33.3. The
  // check avoids dividing by zero for a session without photos.
  const double progress =
      photos > 0 ? std::round(static_cast<double>(reviewed) / static_cast<double>(photos) * 1000.0) / 10.0 : 0.0;
  return {{"photo_count", photos},
          {"group_count", st.int64(6)},
          {"raw_count", static_cast<std::int64_t>(st.real(1))},
          {"reviewed", reviewed},
          {"picked", static_cast<std::int64_t>(st.real(3))},
          {"rejected", static_cast<std::int64_t>(st.real(4))},
          {"rated", static_cast<std::int64_t>(st.real(5))},
          {"remaining", std::max<std::int64_t>(photos - reviewed, 0)},
          {"progress", progress}};
}

std::optional<std::string> CullSessions::session(Connection& db, const std::string& id) {
  auto head = db.prepare(
      "SELECT name, folder_path, date, status, created_at, updated_at, truncated, handoff, handoff_at "
      "FROM cull_sessions WHERE id = ?");
  head.bind(1, id);
  if (!head.step()) return std::nullopt;
  const std::vector<GroupText> groups = readGroups(db, id, std::nullopt);

  JsonText j;
  j.open('{');
  j.key("id").str(id);
  j.key("name").str(head.text(0));
  j.key("folder_path").str(head.text(1));
  j.key("date").str(head.text(2));
  j.key("status").str(head.text(3));
  j.key("created_at").str(head.text(4));
  j.key("updated_at").str(head.text(5));
  j.key("truncated").num(head.int64(6));
  // markHandedOff stores this as JSON text, so it is spliced in as an object and not quoted as a
  // string.
  if (auto handoff = head.optText(7)) j.key("handoff").value_(*handoff);
  if (auto at = head.optText(8)) j.key("handoff_at").str(*at);
  // The first group's best photo, the same choice the subquery in overview() makes, so both show
  // one cover.
  if (!groups.empty()) j.key("cover_path").str(groups.front().bestPath);
  j.key("summary").value_(jsonText(summary(db, id)));
  j.key("groups").open('[');
  for (const GroupText& g : groups) writeGroup(j, g);
  j.close(']');
  // Each photo was written once and stands twice: in its group and in the whole list.
  j.key("photos").open('[');
  for (const GroupText& g : groups) {
    for (const auto& p : g.photos) j.value_(p);
  }
  j.close(']');
  j.close('}');
  return std::move(j.out);
}

// An unknown session and an unknown group both come back as an empty list, so the caller gets the
// same absent result for either.
std::optional<std::string> CullSessions::group(Connection& db, const std::string& id, const std::string& groupId) {
  const std::vector<GroupText> groups = readGroups(db, id, groupId);
  if (groups.empty()) return std::nullopt;
  JsonText j;
  writeGroup(j, groups.front());
  return std::move(j.out);
}

std::optional<std::string> CullSessions::photo(Connection& db, const std::string& id, const std::string& path) {
  auto st =
      db.prepare(std::string("SELECT ") + kPhotoColumns +
                 " FROM cull_photos p LEFT JOIN cull_decisions d ON d.session_id = p.session_id AND d.path = p.path"
                 " WHERE p.session_id = ? AND p.path = ?");
  st.bind(1, id).bind(2, path);
  if (!st.step()) return std::nullopt;
  return photoText(st);
}

// Each counter is its own subquery, since joining photos, groups and decisions at once would
// multiply the rows. A decision with only a colour label does not count as reviewed. Equal update
// times fall back to creation time and then id, which keeps the order stable.
nlohmann::json CullSessions::overview(Connection& db) {
  nlohmann::json list = nlohmann::json::array();
  auto st = db.prepare(
      "SELECT s.id, s.name, s.folder_path, s.date, s.created_at, s.updated_at, s.status, s.handoff_at, "
      "(SELECT count(*) FROM cull_photos p WHERE p.session_id = s.id), "
      "(SELECT count(*) FROM cull_photos p WHERE p.session_id = s.id AND p.raw_path <> ''), "
      "(SELECT count(*) FROM cull_groups g WHERE g.session_id = s.id), "
      "(SELECT count(*) FROM cull_decisions d WHERE d.session_id = s.id AND (d.flag <> 'none' OR d.rating > 0)), "
      "(SELECT count(*) FROM cull_decisions d WHERE d.session_id = s.id AND d.flag = 'pick'), "
      "(SELECT count(*) FROM cull_decisions d WHERE d.session_id = s.id AND d.flag = 'reject'), "
      "(SELECT g.best_path FROM cull_groups g WHERE g.session_id = s.id ORDER BY g.position LIMIT 1) "
      "FROM cull_sessions s ORDER BY s.updated_at DESC, s.created_at DESC, s.id");
  while (st.step()) {
    nlohmann::json s{{"id", st.text(0)},          {"name", st.text(1)},
                     {"folder_path", st.text(2)}, {"date", st.text(3)},
                     {"created_at", st.text(4)},  {"updated_at", st.text(5)},
                     {"status", st.text(6)},      {"photo_count", st.int64(8)},
                     {"raw_count", st.int64(9)},  {"group_count", st.int64(10)},
                     {"reviewed", st.int64(11)},  {"picked", st.int64(12)},
                     {"rejected", st.int64(13)}};
    if (auto at = st.optText(7)) s["handoff_at"] = *at;
    // The subquery gives null for a session without groups, and the key is then left out.
    if (auto cover = st.optText(14)) s["cover_path"] = *cover;
    list.push_back(std::move(s));
  }
  return list;
}

// RAW twins are added as files of their own, in the same kind of path set that removeFiles takes.
std::set<std::string> CullSessions::files(Connection& db, const std::string& id) {
  std::set<std::string> out;
  auto st = db.prepare("SELECT path, raw_path FROM cull_photos WHERE session_id = ?");
  st.bind(1, id);
  while (st.step()) {
    out.insert(st.text(0));
    if (const std::string raw = st.text(1); !raw.empty()) out.insert(raw);
  }
  return out;
}

}  // namespace orvane

namespace orvane {

// An absent result means an unknown session; an empty string would be a stored but empty folder
// path.
std::optional<std::string> CullSessions::folder(Connection& db, const std::string& id) {
  auto st = db.prepare("SELECT folder_path FROM cull_sessions WHERE id = ?");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

// Replaces flag, rating and colour together. A caller changing only one of them must pass the
// current values of the others, or an existing label or rating is overwritten.
bool CullSessions::decide(Connection& db, const std::string& id, const std::string& path,
                          const CullDecisionValue& value) {
  // Checked first so that no decision is stored, and the session is not marked changed, for a path
  // it does not hold.
  auto known = db.prepare("SELECT 1 FROM cull_photos WHERE session_id = ? AND path = ?");
  known.bind(1, id).bind(2, path);
  if (!known.step()) return false;
  const std::string at = Operations::now();
  db.prepare(
        "INSERT INTO cull_decisions (session_id, path, flag, rating, color, updated_at) VALUES (?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (session_id, path) DO UPDATE SET flag = excluded.flag, rating = excluded.rating, "
        "color = excluded.color, updated_at = excluded.updated_at")
      .bind(1, id)
      .bind(2, path)
      .bind(3, value.flag)
      .bind(4, value.rating)
      .bind(5, value.color)
      .bind(6, at)
      .run();
  db.prepare("UPDATE cull_sessions SET updated_at = ? WHERE id = ?").bind(1, at).bind(2, id).run();
  return true;
}

nlohmann::json CullSessions::decision(Connection& db, const std::string& id, const std::string& path) {
  auto st = db.prepare("SELECT flag, rating, color, updated_at FROM cull_decisions WHERE session_id = ? AND path = ?");
  st.bind(1, id).bind(2, path);
  // The defaults carry no updated_at. removeFiles relies on that to tell a stored decision from
  // none.
  if (!st.step()) return {{"flag", "none"}, {"rating", 0}, {"color", ""}};
  return {{"flag", st.text(0)}, {"rating", st.int64(1)}, {"color", st.text(2)}, {"updated_at", st.text(3)}};
}

// A row with pick, 4 and a red label becomes none, 0 and red, while one without a label is
// deleted. Rows that were already clear keep their old updated_at.
void CullSessions::resetDecisions(Connection& db, const std::string& id) {
  const std::string at = Operations::now();
  db.prepare(
        "UPDATE cull_decisions SET flag = 'none', rating = 0, updated_at = ?1 WHERE session_id = ?2 "
        "AND (flag <> 'none' OR rating <> 0)")
      .bind(1, at)
      .bind(2, id)
      .run();
  // A label alone is no decision worth a row.
  db.prepare("DELETE FROM cull_decisions WHERE session_id = ? AND color = ''").bind(1, id).run();
  db.prepare("UPDATE cull_sessions SET updated_at = ? WHERE id = ?").bind(1, at).bind(2, id).run();
}

// Works in three steps: collect the affected photos, change or delete each one, then repair the
// groups. Only deleted photos count in the result, not forgotten RAW twins or photos carried on by
// their RAW file.
std::int64_t CullSessions::removeFiles(Connection& db, const std::string& id, const std::set<std::string>& gone) {
  struct Row {
    std::string path;
    std::string raw;
    std::int64_t rawSize;
  };
  // The affected rows are copied out first, so the changes below do not alter cull_photos while a
  // query is still reading it.
  std::vector<Row> rows;
  {
    auto st = db.prepare("SELECT path, raw_path, raw_size FROM cull_photos WHERE session_id = ?");
    st.bind(1, id);
    while (st.step()) {
      Row r{st.text(0), st.text(1), st.int64(2)};
      if (gone.contains(r.path) || (!r.raw.empty() && gone.contains(r.raw))) rows.push_back(std::move(r));
    }
  }
  std::int64_t removed = 0;
  for (const Row& r : rows) {
    const bool mainGone = gone.contains(r.path);
    const bool rawStays = !r.raw.empty() && !gone.contains(r.raw);
    // Such a row was collected because its RAW file went, so only the twin is cleared and the
    // photo keeps its decision.
    if (!mainGone) {
      db.prepare("UPDATE cull_photos SET raw_path = '', raw_size = 0 WHERE session_id = ? AND path = ?")
          .bind(1, id)
          .bind(2, r.path)
          .run();
    } else if (rawStays) {
      // The RAW twin carries on as the photo, with the decision made on the pair.
      const nlohmann::json kept = decision(db, id, r.path);
      db.prepare("DELETE FROM cull_decisions WHERE session_id = ? AND path = ?").bind(1, id).bind(2, r.path).run();
      // The row is renamed, not replaced, so the photo keeps its group and position. The old RAW
      // size becomes its file size and the twin fields are emptied, as the RAW is now the main
      // file.
      db.prepare(
            "UPDATE cull_photos SET path = ?1, raw_path = '', is_raw = 1, file_size = ?2, raw_size = 0 "
            "WHERE session_id = ?3 AND path = ?4")
          .bind(1, r.raw)
          .bind(2, r.rawSize)
          .bind(3, id)
          .bind(4, r.path)
          .run();
      // Must follow the rename, because decide() refuses a path the session does not hold. Photos
      // without a stored decision get no row.
      if (kept.contains("updated_at")) {
        decide(db, id, r.raw,
               {kept["flag"].get<std::string>(), kept["rating"].get<std::int64_t>(), kept["color"].get<std::string>()});
      }
    } else {
      db.prepare("DELETE FROM cull_photos WHERE session_id = ? AND path = ?").bind(1, id).bind(2, r.path).run();
      ++removed;
    }
  }
  // Groups left empty go; the others keep a best photo that exists, and their numbering.
  db.prepare(
        "DELETE FROM cull_groups WHERE session_id = ?1 AND NOT EXISTS (SELECT 1 FROM cull_photos p "
        "WHERE p.session_id = ?1 AND p.group_id = cull_groups.group_id)")
      .bind(1, id)
      .run();
  // Runs after the photo changes so that it sees the final paths. A best photo renamed to its RAW
  // file no longer matches either, and the group then takes its first photo by position.
  db.prepare(
        "UPDATE cull_groups SET best_path = (SELECT p.path FROM cull_photos p WHERE p.session_id = ?1 AND "
        "p.group_id = cull_groups.group_id ORDER BY p.position LIMIT 1) WHERE session_id = ?1 AND best_path NOT IN "
        "(SELECT p.path FROM cull_photos p WHERE p.session_id = ?1 AND p.group_id = cull_groups.group_id)")
      .bind(1, id)
      .run();
  std::vector<std::string> order;
  {
    auto st = db.prepare("SELECT group_id FROM cull_groups WHERE session_id = ? ORDER BY position");
    st.bind(1, id);
    while (st.step()) order.push_back(st.text(0));
  }
  // Closes the gaps that removed groups leave: positions 0, 1 and 3 become 0, 1 and 2, so the
  // numbers shown stay consecutive. Group ids do not change, and a client holding one can still
  // use it.
  auto renumber = db.prepare("UPDATE cull_groups SET position = ? WHERE session_id = ? AND group_id = ?");
  for (std::size_t i = 0; i < order.size(); ++i) {
    renumber.reset();
    renumber.bind(1, static_cast<std::int64_t>(i)).bind(2, id).bind(3, order[i]).run();
  }
  touch(db, id);
  return removed;
}

std::int64_t CullSessions::photoCount(Connection& db, const std::string& id) {
  auto st = db.prepare("SELECT count(*) FROM cull_photos WHERE session_id = ?");
  st.bind(1, id);
  // count(*) yields one row even when nothing matches, so an unknown session gives 0.
  st.step();
  return st.int64(0);
}

// Uses the same order as readGroups, groups by position and then photos by position, so callers
// meet the photos as the session reply lists them. Without a group id it covers the whole session.
std::vector<CullSessions::PhotoRow> CullSessions::photos(Connection& db, const std::string& id,
                                                         const std::optional<std::string>& groupId) {
  std::vector<PhotoRow> out;
  auto st = db.prepare(
      "SELECT p.path, p.raw_path, p.is_raw, p.width, p.height, coalesce(d.flag, 'none'), coalesce(d.rating, 0), "
      "coalesce(d.color, '') FROM cull_photos p JOIN cull_groups g ON g.session_id = p.session_id AND "
      "g.group_id = p.group_id LEFT JOIN cull_decisions d ON d.session_id = p.session_id AND d.path = p.path "
      "WHERE p.session_id = ?1 AND (?2 IS NULL OR p.group_id = ?2) ORDER BY g.position, p.position");
  st.bind(1, id).bind(2, groupId);
  while (st.step()) {
    out.push_back({st.text(0), st.text(1), st.int64(2) != 0, st.int64(3), st.int64(4),
                   CullDecisionValue{st.text(5), st.int64(6), st.text(7)}});
  }
  return out;
}

bool CullSessions::hasGroup(Connection& db, const std::string& id, const std::string& groupId) {
  auto st = db.prepare("SELECT 1 FROM cull_groups WHERE session_id = ? AND group_id = ?");
  st.bind(1, id).bind(2, groupId);
  return st.step();
}

// Photos not in the list keep their earlier results, and a path that is no longer in this group
// matches no row and is passed over.
void CullSessions::storeAnalysis(Connection& db, const std::string& id, const std::string& groupId,
                                 const std::vector<PhotoAnalysis>& photos, const nlohmann::json& analysis) {
  auto photo = db.prepare(
      "UPDATE cull_photos SET analysis_score = ?, analysis_reasons = ?, analysis_metrics = ?, is_best_candidate = ? "
      "WHERE session_id = ? AND group_id = ? AND path = ?");
  for (const PhotoAnalysis& p : photos) {
    photo.reset();
    // Reasons and metrics are stored as JSON text because photoText splices them into replies
    // unparsed.
    photo.bind(1, p.score)
        .bind(2, jsonText(nlohmann::json(p.reasons)))
        .bind(3, jsonText(p.metrics))
        .bind(4, p.best ? 1 : 0)
        .bind(5, id)
        .bind(6, groupId)
        .bind(7, p.path)
        .run();
  }
  // An empty or absent best_path becomes null through nullif, and coalesce then keeps the current
  // best photo. The reason has no such fallback and is overwritten, with an empty text if need be.
  // The analysis must be a JSON object, since value() throws on other types.
  db.prepare("UPDATE cull_groups SET best_path = coalesce(nullif(?, ''), best_path), best_reason = ?, analysis = ? "
      "WHERE session_id = ? AND group_id = ?")
      .bind(1, analysis.value("best_path", std::string()))
      .bind(2, analysis.value("best_reason", std::string()))
      .bind(3, jsonText(analysis))
      .bind(4, id)
      .bind(5, groupId)
      .run();
  touch(db, id);
}

// The caller supplies the time, which serves as both the hand-off and the update time so the two
// agree. A later hand-off replaces the earlier record.
void CullSessions::markHandedOff(Connection& db, const std::string& id, const nlohmann::json& handoff,
                                 const std::string& at) {
  db.prepare("UPDATE cull_sessions SET status = 'handoff', handoff = ?, handoff_at = ?, updated_at = ? WHERE id = ?")
      .bind(1, jsonText(handoff))
      .bind(2, at)
      .bind(3, at)
      .bind(4, id)
      .run();
}

}  // namespace orvane
