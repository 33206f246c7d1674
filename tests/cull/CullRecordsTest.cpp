/*
 * Pins down how cull replies decode from JSON and which verdicts, group states, texts and totals
 * follow from the decoded records. The decoding tests start from a complete JSON object, change
 * one thing and check whether the whole decode still yields a value. The rule tests skip JSON:
 * small builders fill the records directly, and tables of inputs and results fix the thresholds
 * and fallbacks. The expected texts are compared exactly, so a change of wording or separator in
 * the records fails here.
 */
#include "cull/CullAnalyzeResponse.h"
#include "cull/CullApp.h"
#include "cull/CullDecision.h"
#include "cull/CullHandoffReport.h"
#include "cull/CullOverview.h"
#include "cull/CullPreview.h"
#include "cull/CullSession.h"
#include "cull/CullTrashResult.h"

#include "core/Json.h"

#include "CullJson.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using namespace culljson;

// Wraps the photo in an otherwise complete group and session, so a failed decode can be blamed on
// the photo alone.
QByteArray withPhoto(const QJsonObject& p) { return bytes(session("s1", QJsonArray{group("g1", QJsonArray{p})})); }

TEST(CullRecords, SessionDecodeIsAllOrNothing) {
  QJsonObject noMonth = photo("/p/a.jpg");
  noMonth.remove("capture_month");
  QJsonObject nullRating = photo("/p/a.jpg");
  nullRating["rating"] = QJsonValue::Null;
  QJsonObject noRawPath = photo("/p/a.jpg");
  noRawPath.remove("raw_path");
  QJsonObject floatWidth = photo("/p/a.jpg");
  floatWidth["width"] = 6000.5;
  QJsonObject stringScore = photo("/p/a.jpg");
  stringScore["analysis_score"] = "80";
  QJsonObject extra = photo("/p/a.jpg");
  extra["unknown_key"] = QJsonArray{1, 2};
  QJsonObject groupNoAnalysis = group("g1", QJsonArray{photo("/p/a.jpg")});
  // QJsonObject copies on write, so nulling the photos here leaves groupNoAnalysis intact for the
  // two sessions built from it below.
  QJsonObject groupNullPhotos = groupNoAnalysis;
  groupNullPhotos["photos"] = QJsonValue::Null;
  QJsonObject noTruncated = session("s1", QJsonArray{groupNoAnalysis});
  noTruncated.remove("truncated");
  QJsonObject integerProgress = session("s1", QJsonArray{groupNoAnalysis});
  QJsonObject sum = summary(1, 1);
  // A JSON number without a fraction must still fill the floating-point progress, while a
  // fractional width must not pass as an integer.
  sum["progress"] = 50;
  integerProgress["summary"] = sum;

  const struct {
    const char* what;
    QByteArray json;
    bool ok;
  } cases[] = {
      {"complete", withPhoto(photo("/p/a.jpg")), true},
      {"one photo without capture_month", withPhoto(noMonth), false},
      {"rating null", withPhoto(nullRating), false},
      {"raw_path missing for a photo without RAW", withPhoto(noRawPath), false},
      {"fractional width", withPhoto(floatWidth), false},
      {"score as text", withPhoto(stringScore), false},
      {"unknown keys", withPhoto(extra), true},
      {"group photos null", bytes(session("s1", QJsonArray{groupNullPhotos})), false},
      {"no truncated", bytes(noTruncated), false},
      {"integer progress", bytes(integerProgress), true},
  };
  // One bad field deep inside a photo loses the whole session: decode gives no value rather than a
  // session with that photo dropped or defaulted.
  for (const auto& c : cases) EXPECT_EQ(json::decode<CullSession>(c.json).has_value(), c.ok) << c.what;

  const auto decoded = json::decode<CullSession>(bytes(integerProgress));
  ASSERT_TRUE(decoded);
  EXPECT_DOUBLE_EQ(decoded->summary.progress, 50.0);
  EXPECT_FALSE(decoded->groups.front().analysis);
}

TEST(CullRecords, OptionalAnalysisFieldsMissingOrNullAreAbsent) {
  QJsonObject nulls = photo("/p/a.jpg");
  // These four keys may be null, unlike rating above, where null fails the decode. The loop below
  // expects the same result whether they are left as the helper made them or set to null.
  for (const char* key : {"analysis_metrics", "analysis_score", "analysis_reasons", "is_best_candidate"}) {
    nulls[key] = QJsonValue::Null;
  }
  for (const QJsonObject& p : {photo("/p/a.jpg"), nulls}) {
    const auto s = json::decode<CullSession>(withPhoto(p));
    ASSERT_TRUE(s);
    const CullPhoto& decoded = s->groups.front().photos.front();
    EXPECT_FALSE(decoded.analysisMetrics);
    EXPECT_FALSE(decoded.analysisScore);
    EXPECT_FALSE(decoded.analysisReasons);
    EXPECT_FALSE(decoded.isBestCandidate);
  }

  QJsonObject full = photo("/p/a.jpg", "pick", 4, "red", "/p/a.arw");
  full["analysis_score"] = 81;
  full["analysis_reasons"] = QJsonArray{"最清晰"};
  full["is_best_candidate"] = true;
  // Covers three cases in one object: an integer for a floating-point metric, a false that must
  // stay distinct from absent, and a null that must read as absent.
  full["analysis_metrics"] =
      QJsonObject{{"norm_sharpness", 1}, {"has_face", false}, {"eye_open_score", QJsonValue::Null}};
  const auto s = json::decode<CullSession>(withPhoto(full));
  ASSERT_TRUE(s);
  const CullPhoto& p = s->groups.front().photos.front();
  EXPECT_EQ(p.rawPath, "/p/a.arw");
  EXPECT_EQ(p.flag, "pick");
  EXPECT_EQ(p.rating, 4);
  EXPECT_EQ(p.color, "red");
  EXPECT_EQ(p.analysisScore, 81.0);
  EXPECT_EQ(p.analysisReasons, QStringList{"最清晰"});
  ASSERT_TRUE(p.analysisMetrics);
  EXPECT_EQ(p.analysisMetrics->normSharpness, 1.0);
  EXPECT_EQ(p.analysisMetrics->hasFace, false);
  EXPECT_FALSE(p.analysisMetrics->eyeOpenScore);
}

TEST(CullRecords, OtherRepliesDecode) {
  QJsonObject overviewReply = overview({"a"});
  overviewReply["data_dir"] = "/x";
  overviewReply["whatever"] = 1;
  EXPECT_TRUE(json::decode<CullOverview>(bytes(overviewReply)));
  // Extra keys were accepted just above; taking away a required one is what makes the decode fail.
  overviewReply.remove("suggested_folders");
  EXPECT_FALSE(json::decode<CullOverview>(bytes(overviewReply)));

  QJsonObject trash{
      {"session", QJsonValue::Null},   {"trashed_count", 2},           {"trashed_files", QJsonArray{"/a", "/b"}},
      {"missing_files", QJsonArray{}}, {"failed_files", QJsonArray{}}, {"removed_photos", 1}};
  const auto result = json::decode<CullTrashResult>(bytes(trash));
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->session);
  // The entry has a path but no error text, and that one incomplete element fails the whole
  // result.
  trash["failed_files"] = QJsonArray{QJsonObject{{"path", "/a"}}};
  EXPECT_FALSE(json::decode<CullTrashResult>(bytes(trash)));

  const QByteArray decision =
      R"({"decision":{"flag":"pick","rating":2,"color":""},"summary":)" + bytes(summary(3, 1)) + "}";
  EXPECT_TRUE(json::decode<CullDecisionResponse>(decision));
  // The same decision without its summary is refused, so a caller that gets a value can rely on
  // both parts.
  EXPECT_FALSE(json::decode<CullDecisionResponse>(R"({"decision":{"flag":"pick","rating":2,"color":""}})"));

  EXPECT_TRUE(json::decode<CullAppsResponse>(
      R"({"apps":[{"id":"darktable","name":"darktable","abbr":"Dt","bundle_path":"/a.desktop","theme_color":"#fff"}]})"));
  EXPECT_FALSE(json::decode<CullAppsResponse>(R"({"apps":[{"id":"darktable","name":"darktable"}]})"));

  const QByteArray report = R"({"session_id":"s","status":"handoff","selected":3,"rejected":1,"xmp_files":4,
    "backups":1,"errors":[{"path":"/a.jpg","error":"只读"}],"manifest_path":"/m.json","selected_txt":"/s.txt",
    "folder_path":"/p","sample_selected":["/a.jpg"]})";
  const auto handoff = json::decode<CullHandoffReport>(report);
  ASSERT_TRUE(handoff);
  EXPECT_FALSE(handoff->isClean());
  // The id is the path followed directly by the error text, so two different errors on one file
  // get different ids.
  EXPECT_EQ(handoff->errors.front().id(), "/a.jpg只读");

  // A group without photos is valid, and the session summary may be left out of this reply.
  const auto analysis = json::decode<CullAnalyzeResponse>(bytes(QJsonObject{{"group", group("g", QJsonArray{})}}));
  ASSERT_TRUE(analysis);
  EXPECT_FALSE(analysis->sessionSummary);
}

TEST(CullRecords, TrashPayloadIsOneKey) {
  // Comparing the whole object, not just the paths value, also catches any additional key that the
  // encoder might write.
  const QJsonObject encoded =
      json::Codec<CullTrashPayload>::encode({QStringList{"a", "b"}}, json::Keys::Wire).toObject();
  EXPECT_EQ(encoded, (QJsonObject{{"paths", QJsonArray{"a", "b"}}}));
}

// Sets just the fields the verdict cases vary; the rest of the photo keeps its defaults.
CullPhoto measured(std::optional<double> score, bool best, std::optional<CullAnalysisMetrics> metrics) {
  CullPhoto p;
  p.analysisScore = score;
  p.isBestCandidate = best;
  p.analysisMetrics = std::move(metrics);
  return p;
}

CullAnalysisMetrics metricsOf(std::optional<bool> face, std::optional<double> eye, std::optional<double> sharp,
                              std::optional<double> exposure) {
  CullAnalysisMetrics m;
  m.hasFace = face;
  m.eyeOpenScore = eye;
  m.normSharpness = sharp;
  m.exposureScore = exposure;
  return m;
}

TEST(CullRules, VerdictTable) {
  using V = CullAIVerdict;
  // The rows bracket the limits. An eye score of 0.2 with a face rejects, 0.2000001 cannot tell,
  // and 0.55 is an alternative; without a known face the eye score is ignored. Sharpness 0.25 or
  // exposure 0.29 is too weak, while 0.3 passes. A score of 47.9 rejects and 48 does not. Being
  // the best candidate softens a rejection for weak signals to cantTell and overrides a low score:
  // 10 still selects.
  const struct {
    CullPhoto photo;
    V verdict;
  } cases[] = {
      {measured(std::nullopt, false, std::nullopt), V::unanalyzed},
      {measured(std::nullopt, true, std::nullopt), V::unanalyzed},
      {measured(30, true, std::nullopt), V::select},
      {measured(30, false, std::nullopt), V::unanalyzed},
      {measured(90, false, metricsOf(true, 0.15, 0.9, 0.9)), V::reject},
      {measured(90, true, metricsOf(true, 0.2, 0.9, 0.9)), V::cantTell},
      {measured(90, false, metricsOf(true, 0.2, 0.9, 0.9)), V::reject},
      {measured(90, false, metricsOf(true, 0.2000001, 0.9, 0.9)), V::cantTell},
      {measured(90, true, metricsOf(true, 0.2000001, 0.9, 0.9)), V::cantTell},
      {measured(90, true, metricsOf(true, 0.4, 0.9, 0.9)), V::cantTell},
      {measured(90, false, metricsOf(true, 0.55, 0.9, 0.9)), V::alternative},
      {measured(60, false, metricsOf(false, 0.1, 0.8, 0.8)), V::alternative},
      {measured(60, false, metricsOf(std::nullopt, 0.1, 0.8, 0.8)), V::alternative},
      {measured(90, false, metricsOf(true, 0.9, 0.25, std::nullopt)), V::reject},
      {measured(90, true, metricsOf(true, 0.9, std::nullopt, 0.29)), V::cantTell},
      {measured(90, true, metricsOf(false, std::nullopt, 0.1, 0.9)), V::cantTell},
      {measured(20, true, metricsOf(false, std::nullopt, 0.3, 0.3)), V::select},
      {measured(10, true, metricsOf(false, std::nullopt, 0.9, 0.9)), V::select},
      {measured(47.9, false, metricsOf(false, std::nullopt, 0.8, 0.8)), V::reject},
      {measured(48, false, metricsOf(false, std::nullopt, 0.8, 0.8)), V::alternative},
      {measured(std::nullopt, false, metricsOf(false, std::nullopt, std::nullopt, std::nullopt)), V::alternative},
  };
  int row = 0;
  for (const auto& c : cases) EXPECT_EQ(c.photo.aiVerdict(), c.verdict) << "row " << row++;

  EXPECT_EQ(cullverdict::fromRaw("cantTell"), V::cantTell);
  // Raw names are matched with exact case, so a wrongly capitalised one gives no verdict.
  EXPECT_FALSE(cullverdict::fromRaw("CantTell"));
  EXPECT_EQ(cullverdict::title(V::reject), "建议淘汰");
}

CullGroup groupOf(std::initializer_list<std::pair<const char*, int>> flagsAndRatings, bool analysed = false) {
  CullGroup g;
  int n = 0;
  for (const auto& [flag, rating] : flagsAndRatings) {
    CullPhoto p;
    // Paths are numbered from zero in list order, so the tests below can name a photo as /p/0.jpg
    // or /p/1.jpg.
    p.path = QStringLiteral("/p/%1.jpg").arg(n++);
    p.flag = flag;
    p.rating = rating;
    g.photos.push_back(p);
  }
  // An empty analysis is enough to mark the group as analysed; the photos get their metrics
  // separately.
  if (analysed) g.analysis = CullAnalysis{};
  return g;
}

TEST(CullRules, GroupStateBestPhotoAndReviewNeed) {
  using S = CullFlagState;
  // A single reject outweighs four picks.
  EXPECT_EQ(groupOf({{"reject", 0}, {"pick", 0}, {"pick", 0}, {"pick", 0}, {"pick", 0}}).flagState(), S::rejected);
  EXPECT_EQ(groupOf({{"pick", 0}, {"none", 0}, {"none", 0}}).flagState(), S::picked);
  EXPECT_EQ(groupOf({{"none", 3}}).flagState(), S::reviewed);
  // One photo with neither flag nor rating keeps the group unreviewed, even though the other has
  // three stars.
  EXPECT_EQ(groupOf({{"none", 3}, {"none", 0}}).flagState(), S::unreviewed);
  // An unknown flag counts as a review, since just "none" stands for undecided.
  EXPECT_EQ(groupOf({{"maybe", 0}}).flagState(), S::reviewed);
  const CullGroup empty;
  EXPECT_EQ(empty.flagState(), S::reviewed);
  EXPECT_EQ(empty.bestPhoto(), nullptr);
  EXPECT_FALSE(empty.needsAIReview());
  EXPECT_EQ(empty.aiSummary(), "AI 未复核");

  CullGroup named = groupOf({{"none", 0}, {"none", 0}});
  named.bestPath = "/p/1.jpg";
  EXPECT_EQ(named.bestPhoto()->path, "/p/1.jpg");
  // A best path that matches no photo in the group falls back to the first photo instead of
  // returning null.
  named.bestPath = "/elsewhere.jpg";
  EXPECT_EQ(named.bestPhoto()->path, "/p/0.jpg");

  CullGroup one = groupOf({{"none", 0}});
  EXPECT_FALSE(one.needsAIReview());
  CullGroup two = groupOf({{"none", 0}, {"none", 0}});
  // The count field is set to disagree with the photo list on purpose: the two photos present
  // decide that a review is needed.
  two.count = 1;
  EXPECT_TRUE(two.needsAIReview());

  CullGroup analysed = groupOf({{"none", 0}, {"none", 0}, {"none", 0}}, true);
  const CullAnalysisMetrics good = metricsOf(false, std::nullopt, 0.9, 0.9);
  for (CullPhoto& p : analysed.photos) {
    p.analysisMetrics = good;
    p.analysisScore = 60;
  }
  // With equal metrics and a score of 60, this flag alone turns one photo into a selection; the
  // other two stay alternatives, giving 1 and 2.
  analysed.photos[0].isBestCandidate = true;
  EXPECT_FALSE(analysed.needsAIReview());
  EXPECT_EQ(analysed.aiSummary(), "1 建议保留 · 2 备选");
  // The photo keeps its score of 60, but without metrics it is unanalyzed, and one such photo
  // makes the group need a review again.
  analysed.photos[2].analysisMetrics.reset();
  EXPECT_TRUE(analysed.needsAIReview());
  analysed.photos[0].isBestCandidate = false;
  analysed.photos[1].analysisMetrics = metricsOf(true, 0.4, 0.9, 0.9);
  // Photo 0 is an alternative, photo 1 cannot be told because of its eye score of 0.4, and photo 2
  // has no metrics and is left out, so the counts add up to two.
  EXPECT_EQ(analysed.aiSummary(), "0 建议保留 · 1 备选 · 1 待确认");
  analysed.photos[0].analysisMetrics = metricsOf(false, std::nullopt, 0.1, 0.9);
  // Sharpness 0.1 moves photo 0 to rejected. The selection count is printed even at zero, while
  // the alternatives vanish from the text once none are left.
  EXPECT_EQ(analysed.aiSummary(), "0 建议保留 · 1 待确认 · 1 建议淘汰");
}

TEST(CullRules, PhotoTexts) {
  CullPhoto p;
  const struct {
    qint64 width, height;
    const char* text;
  } pixels[] = {{6000, 4000, "6000 × 4000"}, {6000, 0, "—"}, {0, 0, "—"}, {-1, 10, "—"}};
  for (const auto& c : pixels) {
    p.width = c.width;
    p.height = c.height;
    EXPECT_EQ(p.pixelText(), QString::fromUtf8(c.text));
  }
  // Sizes below 1048576 bytes are shown in whole KB, at least 1, so 1536 / 1024 = 1.5 reads 2 and
  // one byte under the limit reads 1024 KB. There is no larger unit than MB: 2147483648 bytes
  // reads 2048.0 MB.
  const struct {
    qint64 bytes;
    const char* text;
  } sizes[] = {{0, "1 KB"},          {1536, "2 KB"},          {1048575, "1024 KB"},
               {1048576, "1.0 MB"}, {5242880, "5.0 MB"},     {2147483648LL, "2048.0 MB"}};
  for (const auto& c : sizes) {
    p.fileSize = c.bytes;
    EXPECT_EQ(p.fileSizeText(), c.text) << c.bytes;
  }
  // Text is rewritten when it splits at whitespace into exactly two parts, and then the colons
  // change in the date part alone. One part, or three as with a separate zone, comes back
  // unchanged; a zone joined to the time is kept.
  const struct {
    const char* time;
    const char* text;
  } times[] = {{"", "未知时间"},
               {"2024:06:01 08:30:15", "2024-06-01 08:30:15"},
               {"2024:06:01  08:30:15", "2024-06-01 08:30:15"},
               {" 2024:06:01 08:30:15 ", "2024-06-01 08:30:15"},
               {"2024:06:01", "2024:06:01"},
               {"2024:06:01 08:30:15 +08:00", "2024:06:01 08:30:15 +08:00"},
               {"2024:06:01 08:30", "2024-06-01 08:30"},
               {"2024:06:01 08:30:15+08:00", "2024-06-01 08:30:15+08:00"},
               {"2024:06:01T08:30:15", "2024:06:01T08:30:15"}};
  for (const auto& c : times) {
    p.captureTime = QString::fromUtf8(c.time);
    EXPECT_EQ(p.captureText(), QString::fromUtf8(c.text)) << c.time;
  }
  EXPECT_FALSE(p.hasRaw());
  p.rawPath = "/p/a.raf";
  EXPECT_TRUE(p.hasRaw());
}

TEST(CullRules, SummariesAndProgress) {
  std::vector<CullGroup> groups{groupOf({{"pick", 0}, {"none", 2}, {"none", 0}}), groupOf({{"reject", 0}})};
  groups[0].photos[2].color = "red";  // a colour alone is not a review
  groups[0].photos[0].rawPath = "/p/a.raf";
  const CullSummary s = CullSummary::counted(groups);
  // Four photos in two groups; the pick, the two-star photo and the reject are reviewed, so
  // progress is 3 / 4 = 75.0.
  EXPECT_EQ(s, (CullSummary{4, 2, 1, 3, 1, 1, 1, 1, 75.0}));
  // Progress is a percentage rounded to one decimal: 1 / 3 gives 33.3, and 2 / 3 below gives 66.7.
  EXPECT_DOUBLE_EQ(CullSummary::counted({groupOf({{"pick", 0}, {"none", 0}, {"none", 0}})}).progress, 33.3);
  EXPECT_DOUBLE_EQ(CullSummary::counted({groupOf({{"pick", 0}, {"pick", 0}, {"none", 0}})}).progress, 66.7);
  EXPECT_DOUBLE_EQ(CullSummary::counted({groupOf({{"", 0}})}).reviewed, 1);  // an empty flag is not "none"
  // Groups without photos still count as groups, and progress is 0 rather than a division by zero.
  EXPECT_EQ(CullSummary::counted({CullGroup{}, CullGroup{}}), (CullSummary{0, 2, 0, 0, 0, 0, 0, 0, 0}));

  CullSessionSummary overview;
  EXPECT_DOUBLE_EQ(overview.progress(), 0);
  overview.photoCount = 10;
  overview.reviewed = 12;
  // Here progress is a fraction, not a percentage, and 12 / 10 is capped at 1.
  EXPECT_DOUBLE_EQ(overview.progress(), 1);
  overview.status = "Handoff";
  EXPECT_FALSE(overview.isHandedOff());
  overview.status = "handoff";
  EXPECT_TRUE(overview.isHandedOff());
  CullSessionSummary copy = overview;
  EXPECT_EQ(copy, overview);
  // Equal summaries must hash alike, or they could not serve as keys in a Qt hash container.
  EXPECT_EQ(qHash(copy), qHash(overview));
  copy.handoffAt = "";
  EXPECT_NE(copy, overview);  // an absent and a present optional differ
}

}  // namespace
