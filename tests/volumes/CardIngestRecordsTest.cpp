/*
 * Pins how card-ingest replies decode into records and how the request record is written back as
 * JSON. Literal reply text goes through the strict decoder, and an empty optional means that the
 * whole text was refused. The encoding case runs the other way and reads its output as plain JSON.
 * No service, store or event loop takes part, so a failure here points at the records or the
 * codec, not at transport.
 */
#include "volumes/CardIngestRecords.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

template <class T>
std::optional<T> decode(const char* text) {
  return json::decode<T>(QByteArray(text));
}

TEST(CardIngestRecordsTest, CardsAndStatusDecodeWithTheirOptionalFieldsAbsent) {
  const auto empty = decode<CardIngestCardsResponse>(R"({"cards":[]})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->cards.empty());
  EXPECT_FALSE(empty->status);

  const auto cards = decode<CardIngestCardsResponse>(
      R"({"cards":[{"name":"EOS","mount_path":"/media/me/EOS","media_count_hint":12}],)"
      R"("status":{"idle":false,"job_id":"j1","status":"running"}})");
  ASSERT_TRUE(cards);
  EXPECT_FALSE(cards->cards[0].isCameraCard);
  EXPECT_FALSE(cards->cards[0].hasDcim);
  EXPECT_EQ(cards->cards[0].mediaCountHint, 12);
  ASSERT_TRUE(cards->status);
  EXPECT_TRUE(cards->status->isRunning());
  EXPECT_FALSE(cards->status->summary);
  EXPECT_FALSE(cards->status->failures);

  // One malformed card, or a malformed summary, fails the whole reply.
  EXPECT_FALSE(decode<CardIngestCardsResponse>(R"({"cards":[{"name":"EOS"}]})"));
  // The quoted "3" is a string, and strict decoding does not turn it into a number.
  EXPECT_FALSE(decode<CardIngestStatusDTO>(R"({"idle":true,"job_id":"","status":"stopped","summary":{"total":"3"}})"));
}

TEST(CardIngestRecordsTest, APlanNeedsAllNineteenFields) {
  QJsonObject plan{{"source_path", "/media/me/EOS"}, {"primary_target", "/home/me/Pictures"},
                   {"backup_target", ""},            {"template", "flat_ymd"},
                   {"total_files", 3},               {"date_fallback_count", 1},
                   {"primary_need_bytes", 300},      {"primary_free_bytes", 9000},
                   {"primary_space_ok", true},       {"primary_skip_count", 0},
                   {"conflict_rename_count", 0},     {"backup_configured", false},
                   {"backup_available", false},      {"backup_offline", false},
                   {"backup_reason", "未设置备份目标"}, {"backup_need_bytes", 0},
                   {"backup_free_bytes", 0},         {"backup_space_ok", true},
                   {"backup_skip_count", 0}};
  // QJsonObject keeps one value per key, so a name typed twice above would give 18 here and stop
  // the test early.
  ASSERT_EQ(plan.size(), 19);
  EXPECT_TRUE(json::decode<CardIngestPlanDTO>(QJsonDocument(plan).toJson()));
  // An empty string counts as a value, as backup_target shows above, but an absent key does not:
  // 18 fields decode to nothing.
  plan.remove("backup_reason");
  EXPECT_FALSE(json::decode<CardIngestPlanDTO>(QJsonDocument(plan).toJson()));
}

TEST(CardIngestRecordsTest, FailuresOfOneFileWithTheSameOutcomesShareTheirIdentity) {
  // The two differ in both error texts, while file name and outcome words match. So id() leaves
  // the error texts out and operator== compares them, and equal ids do not mean equal records.
  const CardIngestFailureItemDTO a{"IMG_1.JPG", "failed", "读取失败", "skipped", ""};
  const CardIngestFailureItemDTO b{"IMG_1.JPG", "failed", "卡已拔出", "skipped", "x"};
  EXPECT_EQ(a.id(), b.id());
  EXPECT_NE(a, b);
}

TEST(CardIngestRecordsTest, TheRequestBodyUsesTheWireWords) {
  const CardIngestRequestBody body{"/media/me/EOS", "/home/me/Pictures", "", "yyyy_mm_ymd", true};
  const QJsonObject object = QJsonDocument::fromJson(json::encode(body, json::Keys::Wire)).object();
  // keys() comes back sorted, hence the alphabetical list. Comparing the whole list also catches
  // an extra key or one left in its C++ spelling.
  EXPECT_EQ(object.keys(), (QStringList{"allow_offline_backup_degrade", "backup_target", "primary_target",
                                        "source_path", "template"}));
  EXPECT_EQ(object["template"].toString(), "yyyy_mm_ymd");
}

}  // namespace
