/*
 * Drives the store's analysis, handoff and reset requests against a fake service whose delayed
 * replies leave room for local actions in between. In these tests queued decision saves go out
 * before such a request, and its reply is merged without undoing what the user did meanwhile. The
 * helpers build the session and the replies. Where overlap matters, a test first waits until the
 * fake has counted the request, then acts, then waits for the store to finish.
 */
#include "CullStoreFixture.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using namespace culljson;
using Kind = CullFeedback::Kind;
using NativeCullStoreActionsTest = CullStoreFixture;

QJsonObject twoGroups(const QString& id = "s1") {
  return session(
      id, QJsonArray{group("g1", QJsonArray{photo("/p/a1.jpg"), photo("/p/a2.jpg"), photo("/p/a3.jpg")}, "/p/a1.jpg"),
                     group("g2", QJsonArray{photo("/p/b1.jpg"), photo("/p/b2.jpg")}, "/p/b1.jpg")});
}

// The first group as analysed: a3 is the best, every photo measured, decisions as stored.
QByteArray analysed(const QString& groupId = "g1", std::optional<QJsonObject> sessionSummary = std::nullopt) {
  QJsonArray photos;
  for (const char* p : {"/p/a1.jpg", "/p/a2.jpg", "/p/a3.jpg"}) {
    QJsonObject o = photo(p);
    o["analysis_score"] = 70;
    o["analysis_metrics"] = QJsonObject{{"norm_sharpness", 0.9}, {"exposure_score", 0.8}};
    o["is_best_candidate"] = QString(p) == "/p/a3.jpg";
    photos.append(o);
  }
  QJsonObject g = group(groupId, photos, "/p/a3.jpg");
  g["analysis"] = QJsonObject{{"version", "1"},          {"analyzed_at", "now"}, {"best_path", "/p/a3.jpg"},
                              {"best_reason", "最清晰"}, {"photo_count", 3},     {"note", ""}};
  QJsonObject reply{{"group", g}};
  // Left out unless given, so a test can tell counters taken from the reply from counters the
  // store works out itself.
  if (sessionSummary) reply["session_summary"] = *sessionSummary;
  return bytes(reply);
}

// The error count becomes that many list entries, since the store has only the list's length to go
// by: report(3, 2, 2) names /p/0.jpg and /p/1.jpg as failed.
QByteArray report(int selected, int xmp, int errors) {
  QJsonArray list;
  for (int i = 0; i < errors; ++i) list.append(QJsonObject{{"path", QString("/p/%1.jpg").arg(i)}, {"error", "只读"}});
  return bytes(QJsonObject{{"session_id", "s1"},
                           {"status", "handoff"},
                           {"selected", selected},
                           {"rejected", 1},
                           {"xmp_files", xmp},
                           {"backups", 0},
                           {"errors", list},
                           {"manifest_path", "/m.json"},
                           {"selected_txt", "/s.txt"},
                           {"folder_path", "/p"},
                           {"sample_selected", QJsonArray{}}});
}

TEST_F(NativeCullStoreActionsTest, AnalysisWaitsForSavesAndKeepsLocalDecisions) {
  fake.on("PATCH", "api/cull/session/s1/decision", {200, decisionReply(), 200ms});
  fake.on("POST", "api/cull/session/s1/analyze", {200, analysed(), 200ms});
  open(twoGroups());
  store.openGroup(store.current()->groups[0]);
  store.setFlag("pick");
  store.analyzeCurrentGroup();
  store.analyzeCurrentGroup();  // a second press while one runs sends nothing
  // Once the request has been counted, its reply is still 200 ms away, so the rating below falls
  // between sending the analysis and merging its result.
  ASSERT_TRUE(runUntil([&] { return fake.count("POST", "api/cull/session/s1/analyze") == 1; }));
  store.setRating(4);  // made while the analysis runs
  ASSERT_TRUE(runUntil([&] { return !store.isAnalyzing(); }));
  const auto sent = fake.requests();
  std::vector<QString> order;
  for (const auto& r : sent) {
    if (r.method != "GET") order.push_back(r.method + " " + r.path.section('/', -1));
  }
  // The first save reached the service before the analysis was asked for.
  ASSERT_GE(order.size(), 2u);
  // Only the first two are pinned. The rating's own save may or may not have gone out by the time
  // the analysis ends.
  EXPECT_EQ(order[0], "PATCH decision");
  EXPECT_EQ(order[1], "POST analyze");
  EXPECT_EQ(fake.count("POST", "api/cull/session/s1/analyze"), 1);
  EXPECT_EQ(bodies("POST", "api/cull/session/s1/analyze")[0], (QJsonObject{{"group_id", "g1"}}));

  const CullGroup& g = store.current()->groups[0];
  ASSERT_TRUE(g.analysis);
  // The reply's photos carry no flag and no rating, so both values survive only if the store lays
  // the local decisions over the group it receives. The reply has no summary either, so the picked
  // count of 1 must come from those kept decisions.
  EXPECT_EQ(g.photos[0].flag, "pick");
  EXPECT_EQ(g.photos[0].rating, 4);
  EXPECT_EQ(store.current()->summary.picked, 1);
  EXPECT_EQ(g.photos[2].isBestCandidate, true);
  // The user is still in the analysed group, so the selection moves from a1 to the new best photo.
  EXPECT_EQ(store.currentPhotoPath(), "/p/a3.jpg");
  EXPECT_EQ(store.feedback()->text, "技术候选：a3.jpg");
  ASSERT_TRUE(runUntil([&] { return !store.isSaving(); }));
}

TEST_F(NativeCullStoreActionsTest, AnalysisLeavesAGroupTheUserHasLeft) {
  fake.on("POST", "api/cull/session/s1/analyze", {200, analysed(), 200ms});
  open(twoGroups());
  store.openGroup(store.current()->groups[0]);
  store.analyzeCurrentGroup();
  ASSERT_TRUE(runUntil([&] { return fake.count("POST", "api/cull/session/s1/analyze") == 1; }));
  store.stepGroup(1);
  // Moves on to b2 because b1 is the best photo of g2: a jump to either group's best would then
  // show up in the last check.
  store.stepPhoto(1);
  ASSERT_TRUE(runUntil([&] { return !store.isAnalyzing(); }));
  EXPECT_TRUE(store.current()->groups[0].analysis);
  EXPECT_EQ(store.selectedGroupID(), "g2");
  EXPECT_EQ(store.currentPhotoPath(), "/p/b2.jpg");
}

TEST_F(NativeCullStoreActionsTest, AnalysisRepliesForOtherGroupsOrSessions) {
  QJsonObject summary = culljson::summary(5, 2);
  // Nothing is picked locally, so a count of 2 can only have come from the reply.
  summary["picked"] = 2;
  fake.on("POST", "api/cull/session/s1/analyze", {200, analysed("elsewhere", summary)});
  open(twoGroups());
  await(store.analyzeCurrentGroup());
  EXPECT_FALSE(store.current()->groups[0].analysis);
  EXPECT_EQ(store.current()->summary.picked, 2);  // the reply's counters are taken
  EXPECT_EQ(store.currentPhotoPath(), "/p/a1.jpg");
  EXPECT_EQ(store.feedback()->text, "技术候选：a3.jpg");

  // With no best path there is no file name to show, and the toast falls back to a plain
  // "analysed" text.
  QJsonObject empty = group("g1", QJsonArray{});
  empty["analysis"] = QJsonObject{{"version", "1"},    {"analyzed_at", "now"}, {"best_path", ""},
                                  {"best_reason", ""}, {"photo_count", 0},     {"note", ""}};
  fake.on("POST", "api/cull/session/s1/analyze", {200, bytes(QJsonObject{{"group", empty}})});
  await(store.analyzeCurrentGroup());
  EXPECT_EQ(store.feedback()->text, "技术候选：已分析");

  fake.on("POST", "api/cull/session/s1/analyze", {200, analysed(), 200ms});
  open(twoGroups());
  // The wait below is relative to this number, so the analyses already made in this test cannot
  // satisfy it.
  const int analyses = fake.count("POST", "api/cull/session/s1/analyze");
  store.analyzeCurrentGroup();
  ASSERT_TRUE(runUntil([&] { return fake.count("POST", "api/cull/session/s1/analyze") == analyses + 1; }));
  // Both sessions use the same group ids, so a late reply for g1 of s1 would also fit g1 of s2.
  // Only a check of the session keeps it out.
  open(twoGroups("s2"));
  ASSERT_TRUE(runUntil([&] { return !store.isAnalyzing(); }));
  EXPECT_EQ(store.current()->id, "s2");
  EXPECT_FALSE(store.current()->groups[0].analysis);

  fake.on("POST", "api/cull/session/s2/analyze", {500, R"({"detail":"像素读不出来"})"});
  await(store.analyzeCurrentGroup());
  // The service's detail text is shown with the status behind it. The toast puts its own prefix
  // before the same message.
  EXPECT_EQ(store.errorMessage(), "像素读不出来（500）");
  EXPECT_EQ(store.feedback()->text, "技术分析失败：像素读不出来（500）");
}

TEST_F(NativeCullStoreActionsTest, HandoffSendsTheLastDecisionFirstAndReports) {
  // The slow save would still be under way if the handoff did not wait for it, and the service
  // would then hand off without the last pick.
  fake.on("PATCH", "api/cull/session/s1/decision", {200, decisionReply(), 150ms});
  fake.on("POST", "api/cull/session/s1/handoff", {200, report(3, 4, 0)});
  fake.on("GET", "api/cull/overview", {200, bytes(overview({"s1"}))});
  open(twoGroups());
  store.setFlag("pick");
  await(store.handoff(false));
  const auto methods = [&] {
    std::vector<QString> out;
    for (const auto& r : fake.requests()) {
      if (r.method != "GET") out.push_back(r.method);
    }
    return out;
  }();
  EXPECT_EQ(methods, (std::vector<QString>{"PATCH", "POST"}));
  EXPECT_EQ(bodies("POST", "api/cull/session/s1/handoff")[0],
            (QJsonObject{{"write_xmp", false}, {"include_rating_1", true}}));
  // The toast quotes the report, not the local counters: one photo was picked here, yet it reads 3
  // kept and 4 XMP files.
  EXPECT_EQ(store.feedback()->text, "已交接：3 张保留 · 4 个 XMP");
  EXPECT_TRUE(store.current()->isHandedOff());
  ASSERT_TRUE(store.current()->handoff);
  EXPECT_EQ(store.current()->handoff->xmp, 4);
  EXPECT_FALSE(store.current()->handoffAt);
  EXPECT_EQ(store.handoffReport()->manifestPath, "/m.json");
  EXPECT_EQ(fake.count("GET", "api/cull/overview"), 1);
  EXPECT_FALSE(store.isHandingOff());

  fake.on("POST", "api/cull/session/s1/handoff", {200, report(3, 2, 2)});
  await(store.handoff(true));
  // A report with errors is still a completed handoff. It is stored like the first one, but its
  // toast is a warning that gives the number of failed files.
  EXPECT_EQ(store.feedback()->text, "交接完成，有 2 个文件失败");
  EXPECT_EQ(store.feedback()->kind, Kind::warning);
  EXPECT_EQ(store.current()->handoff->errors, 2);

  fake.on("POST", "api/cull/session/s1/handoff", {409, R"({"detail":"正在交接"})"});
  await(store.handoff(true));
  EXPECT_EQ(store.feedback()->text, "交接失败：正在交接（409）");
  EXPECT_EQ(store.handoffReport()->xmpFiles, 2);  // the last good report stays
}

TEST_F(NativeCullStoreActionsTest, ResetDrainsTheSavesAndKeepsToItsSession) {
  fake.on("PATCH", "api/cull/session/s1/decision", {200, decisionReply(), 150ms});
  QJsonObject cleared = twoGroups();
  QJsonArray groups = cleared["groups"].toArray();
  QJsonObject g1 = groups[0].toObject();
  QJsonArray reviewed;
  for (const QJsonValue& p : g1["photos"].toArray()) {
    QJsonObject o = p.toObject();
    o["color"] = "red";
    o["rating"] = 2;  // the first group stays reviewed in this reply: the start is the second
    reviewed.append(o);
  }
  g1["photos"] = reviewed;
  groups[0] = g1;
  cleared["groups"] = groups;
  fake.on("POST", "api/cull/session/s1/reset", {200, bytes(cleared)});
  open(twoGroups());
  store.setFlag("pick");
  store.setRating(3);
  // Put in by hand so that the reset has a report to clear.
  store.setHandoffReport(json::decode<CullHandoffReport>(report(1, 1, 0)));
  await(store.resetSession());
  std::vector<QString> methods;
  for (const auto& r : fake.requests()) {
    if (r.method != "GET") methods.push_back(r.method + " " + r.path.section('/', -1));
  }
  // Both saves come before the reset. A decision arriving after it would bring back a value on a
  // session just cleared.
  EXPECT_EQ(methods, (std::vector<QString>{"PATCH decision", "PATCH decision", "POST reset"}));
  const auto resetRequest = fake.requests("POST", "api/cull/session/s1/reset");
  // The request has no parameters, so it is sent without a body and without a content type.
  EXPECT_TRUE(resetRequest[0].body.isEmpty());
  EXPECT_FALSE(resetRequest[0].headers.contains("content-type"));
  EXPECT_EQ(store.selectedGroupID(), "g2");
  EXPECT_EQ(store.currentPhotoPath(), "/p/b1.jpg");
  EXPECT_FALSE(store.canUndo());
  EXPECT_FALSE(store.handoffReport());
  EXPECT_EQ(store.feedback()->text, "已清空这个会话的评分与旗标（原片未动）");

  // A reset answered after another session was opened leaves that one alone (the answer waits
  // long enough for the other session's load to be through also on a loaded machine).
  fake.on("POST", "api/cull/session/s1/reset", {200, bytes(twoGroups()), 3s});
  fake.on("GET", "api/cull/overview", {200, bytes(overview({"s1", "s2"}))});
  const int resets = fake.count("POST", "api/cull/session/s1/reset");
  // Not awaited on purpose: the other session has to be opened while this reset is still
  // unanswered.
  store.resetSession();
  ASSERT_TRUE(runUntil([&] { return fake.count("POST", "api/cull/session/s1/reset") == resets + 1; }));
  open(twoGroups("s2"));
  ASSERT_TRUE(runUntil([&] { return fake.count("GET", "api/cull/overview") == 1; }));
  EXPECT_EQ(store.current()->id, "s2");

  fake.on("POST", "api/cull/session/s2/reset", {500, ""});
  // A null id stands for "no toast", so the comparison below holds whether or not one is showing
  // at this point.
  const QUuid toast = store.feedback() ? store.feedback()->id : QUuid();
  await(store.resetSession());
  // An empty body has no detail to quote, so the message is built from the status alone. Unlike a
  // failed analysis or handoff, a failed reset sets only the error message.
  EXPECT_EQ(store.errorMessage(), "本地服务返回 500");
  EXPECT_EQ(store.feedback() ? store.feedback()->id : QUuid(), toast);  // no toast
}

}  // namespace
