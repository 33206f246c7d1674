#include "map/MapAICurationEngine.h"
#include "map/MapNarrativeModel.h"

#include "core/LoopbackChatModel.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "MapCurationTestDays.h"
#include "Utf8Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <deque>

namespace {

// Answers from a queue and remembers every call.
class ScriptedLanguageModel : public ondevice::LanguageModel {
 public:
  struct Call {
    QString instructions;
    QString prompt;
    ondevice::GenerationOptions options;
  };
  ondevice::Availability state = ondevice::Availability::Available;
  std::deque<std::optional<QString>> answers;
  std::vector<Call> calls;

  QCoro::Task<ondevice::Availability> availability() override { co_return state; }
  QCoro::Task<std::optional<QString>> respond(QString instructions, QString prompt,
                                              ondevice::GenerationOptions options) override {
    calls.push_back({instructions, prompt, options});
    std::optional<QString> answer;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    co_return answer;
  }
};

MapPathFacts withPlaces(const QStringList& places) {
  MapPathFacts m;
  for (const QString& p : places) {
    MapPathWaypoint w;
    w.place = p;
    m.waypoints.push_back(w);
  }
  return m;
}

TEST(MapNarrativeModelTest, Parse) {
  struct Case {
    const char* answer;
    const char* title;  // nullptr: nothing usable
    const char* body;
  };
  const Case cases[] = {
      {"第 1 行：外滩的黄昏\n第 2 行起：沿着江边慢慢走。", "外滩的黄昏", "沿着江边慢慢走。"},
      {"标题：外滩的黄昏\n正文: 沿着江边慢慢走。", "外滩的黄昏", "沿着江边慢慢走。"},
      {"**“外滩的黄昏”**\n\n  沿着江边慢慢走。  ", "外滩的黄昏", "沿着江边慢慢走。"},
      {"「# 外滩」\n外滩，江风很大。", "外滩", "江风很大"},  // the repeated title and the marks around it go
      {"外滩一日。江风很大。灯火很亮。", "外滩一日。江风很大。灯火很亮。", "江风很大。灯火很亮。"},
      {"只有一行没有句号", nullptr, nullptr},
      {"   \n **  \n", nullptr, nullptr},
      {"外滩\n江风很大。\n#外滩 #夜景", "外滩", "江风很大。\n#外滩 #夜景"},
  };
  for (const Case& c : cases) {
    const auto n = MapNarrativeModel::parse(t(c.answer));
    if (!c.title) {
      EXPECT_FALSE(n) << c.answer;
      continue;
    }
    ASSERT_TRUE(n) << c.answer;
    EXPECT_EQ(n->title, t(c.title)) << c.answer;
    EXPECT_EQ(n->body, t(c.body)) << c.answer;
    EXPECT_EQ(n->engineLabel, t(MapNarrativeModel::kEngineLabel));
    EXPECT_FALSE(n->signature);
  }
  // Titles cut at 26 characters, bodies at 280.
  const auto longOne = MapNarrativeModel::parse(QString(30, QChar(0x4E00)) + "\n" + QString(300, QChar(0x4E8C)));
  ASSERT_TRUE(longOne);
  EXPECT_EQ(longOne->title.size(), 26);
  EXPECT_EQ(longOne->body.size(), 280);
}

TEST(MapNarrativeModelTest, Accepts) {
  const QString body35 = QString(35, QChar(0x4E00));
  const QString body36 = QString(35, QChar(0x4E00)) + t("外");
  const struct {
    QString title;
    QString body;
    QStringList places;
    bool accepted;
  } cases[] = {
      {"", body36, {}, false},
      {"标题", body35, {}, false},
      {"标题", body36, {}, true},
      {"标题", body36 + t("根据您提供"), {}, false},
      {"标题", "  " + body36 + "  ", {"地点未识别", ""}, true},
      {"标题", body36, {"豫园"}, false},
      {"标题", body36 + t("豫园"), {"豫园 · 黄浦区"}, true},
      {"豫园的一天", body36, {"豫园"}, true},
      {"标题", body36 + t("庚"), {"甲", "乙", "丙", "丁", "戊", "己", "庚"}, false},  // only the first six count
  };
  for (const auto& c : cases) {
    const MapTripNarrative n{c.title, c.body, std::nullopt, std::nullopt};
    EXPECT_EQ(MapNarrativeModel::accepts(n, withPlaces(c.places), MapAINarrativeStyle::Journal), c.accepted)
        << c.title.toStdString() << " " << c.body.toStdString();
  }
}

TEST(MapNarrativeModelTest, GenerateAsksOnceOrNotAtAll) {
  ScriptedLanguageModel model;
  model.answers.push_back(t("外滩的黄昏\n沿着江边慢慢走。"));
  const auto written = await(MapNarrativeModel::generate(model, t("日期：2024.05.01"), MapAINarrativeStyle::Social, 0.58));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->title, t("外滩的黄昏"));
  ASSERT_EQ(model.calls.size(), 1u);
  EXPECT_EQ(model.calls[0].instructions, MapNarrativeModel::instructions(MapAINarrativeStyle::Social));
  EXPECT_EQ(model.calls[0].prompt, MapNarrativeModel::request(MapAINarrativeStyle::Social) + t("\n\n事实：\n日期：2024.05.01"));
  EXPECT_EQ(model.calls[0].options.temperature, 0.58);
  EXPECT_EQ(model.calls[0].options.maximumResponseTokens, 300);

  // A failed call gives nothing and is not retried; an unavailable model is not asked.
  model.answers.push_back(std::nullopt);
  EXPECT_FALSE(await(MapNarrativeModel::generate(model, t("x"), MapAINarrativeStyle::Journal, 0.36)));
  EXPECT_EQ(model.calls.size(), 2u);
  model.state = ondevice::Availability::NotEnabled;
  EXPECT_FALSE(await(MapNarrativeModel::generate(model, t("x"), MapAINarrativeStyle::Journal, 0.36)));
  EXPECT_EQ(model.calls.size(), 2u);

  // The platform's default is never available.
  ondevice::UnavailableLanguageModel none;
  EXPECT_EQ(await(none.availability()), ondevice::Availability::NotEnabled);
}

TEST(LoopbackChatModelTest, OnlyLoopbackAddresses) {
  const struct {
    const char* endpoint;
    bool allowed;
  } cases[] = {{"http://127.0.0.1:8080", true},   {"http://127.3.2.1:1234/v1", true}, {"http://[::1]:8080", true},
               {"http://localhost:11434", true},  {"http://LOCALHOST:11434", true},   {"http://192.168.1.5:8080", false},
               {"http://10.0.0.1", false},        {"http://example.com", false},      {"https://127.0.0.1", false},
               {"http://user@127.0.0.1:8080", false}, {"127.0.0.1:8080", false},      {"", false},
               {"http://127.0.0.1.example.com", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(ondevice::LoopbackChatModel::make(t(c.endpoint), {}) != nullptr, c.allowed) << c.endpoint;
  }
}

TEST(LoopbackChatModelTest, RequestShapeGarbageAndHangs) {
  FakeService server;
  server.on("GET", "v1/models", {200, R"({"data":[{"id":"qwen"}]})"});
  server.on("POST", "v1/chat/completions", {200, R"({"choices":[{"message":{"role":"assistant","content":"外滩\n江风。"}}]})"});
  auto model = ondevice::LoopbackChatModel::make(server.baseUrl().toString(), QStringLiteral("qwen"),
                                                 {std::chrono::milliseconds(2000), std::chrono::milliseconds(600)});
  ASSERT_TRUE(model);
  EXPECT_EQ(await(model->availability()), ondevice::Availability::Available);
  EXPECT_EQ(await(model->respond(t("指令"), t("提示"), {0.36, 300})), t("外滩\n江风。"));
  const auto sent = server.requests("POST", "v1/chat/completions");
  ASSERT_EQ(sent.size(), 1u);
  const QJsonObject body = QJsonDocument::fromJson(sent[0].body).object();
  EXPECT_EQ(body.value("model").toString(), QStringLiteral("qwen"));
  EXPECT_EQ(body.value("temperature").toDouble(), 0.36);
  EXPECT_EQ(body.value("max_tokens").toInt(), 300);
  EXPECT_EQ(body.value("stream").toBool(true), false);
  const QJsonArray messages = body.value("messages").toArray();
  ASSERT_EQ(messages.size(), 2);
  EXPECT_EQ(messages[0].toObject().value("role").toString(), QStringLiteral("system"));
  EXPECT_EQ(messages[0].toObject().value("content").toString(), t("指令"));
  EXPECT_EQ(messages[1].toObject().value("content").toString(), t("提示"));
  EXPECT_FALSE(sent[0].headers.contains(QStringLiteral("x-orvane-token")));

  // Garbage, an error status and a server that hangs all give nothing; the probe is cached.
  server.on("POST", "v1/chat/completions", {200, "not json"});
  EXPECT_FALSE(await(model->respond(t("i"), t("p"), {})));
  server.on("POST", "v1/chat/completions", {500, R"({"error":"boom"})"});
  EXPECT_FALSE(await(model->respond(t("i"), t("p"), {})));
  // The hung server answers well, but only long after the model's 2 s limit: an answer means the limit did not hold.
  server.on("POST", "v1/chat/completions",
            {200, R"({"choices":[{"message":{"role":"assistant","content":"外滩\n江风。"}}]})", std::chrono::minutes(2)});
  EXPECT_FALSE(await(model->respond(t("i"), t("p"), {})));
  EXPECT_EQ(server.count("GET", "v1/models"), 1);
}

TEST(LoopbackChatModelTest, UnreachableServerIsNotReady) {
  auto model = ondevice::LoopbackChatModel::make(QStringLiteral("http://127.0.0.1:9"), {},
                                                 {std::chrono::milliseconds(500), std::chrono::milliseconds(500)});
  ASSERT_TRUE(model);
  EXPECT_EQ(await(model->availability()), ondevice::Availability::ModelNotReady);
}

// The narrative a day gets: the model's only when it may stand; the template otherwise.
TEST(MapNarrativeModelTest, NarrateFallsBackToTheTemplate) {
  MapDay d = curationtest::withStops(curationtest::day({{"a", 0, 0}, {"b", 5, 3600}}, 5),
                                     {{{0}, 0, 10}, {{1}, 60, 70, QStringLiteral("城市"), 5}});
  const std::vector<std::optional<QString>> places{t("外滩"), t("豫园")};
  const MapPathFacts memory = MapPathFacts::make(d, std::nullopt, places, {});
  const MapAIDayAnalysis analysis = MapAIDayAnalysis::analyze(d, memory, places, {});
  const MapTripNarrative templated =
      MapAICurationEngine::synthesizeNarrative(d, memory, analysis, MapAINarrativeStyle::Journal, 1);
  const auto narrate = [&](ondevice::LanguageModel& model, bool forced) {
    return await(MapNarrativeModel::narrate(model, d, memory, analysis, MapAINarrativeStyle::Journal, 1, forced));
  };

  ScriptedLanguageModel model;
  const QString good = t("外滩到豫园\n清晨从外滩出发，江风很轻，沿着老街一路走到豫园，屋檐和灯笼在午后的光里层层叠叠，脚步也慢了下来。");
  model.answers = {good, t("别处\n这一段文字足够长但是没有提到任何一个真实的地点名称所以不能用，只好换成模板。"), std::nullopt};
  const MapTripNarrative written = narrate(model, true);
  EXPECT_EQ(written.title, t("外滩到豫园"));
  EXPECT_EQ(written.engineLabel, t(MapNarrativeModel::kEngineLabel));
  EXPECT_EQ(model.calls.back().options.temperature, MapNarrativeModel::kForcedTemperature);
  EXPECT_EQ(narrate(model, false), templated);  // names none of the day's places
  EXPECT_EQ(model.calls.back().options.temperature, MapNarrativeModel::kTemperature);
  EXPECT_EQ(narrate(model, false), templated);  // the call failed

  // The platform's default and a local server that answers garbage or hangs: the template.
  ondevice::UnavailableLanguageModel none;
  EXPECT_EQ(narrate(none, false), templated);
  FakeService server;
  server.on("GET", "v1/models", {200, "{}"});
  server.on("POST", "v1/chat/completions", {200, "\x01\x02 garbage"});
  auto local = ondevice::LoopbackChatModel::make(server.baseUrl().toString(), {},
                                                 {std::chrono::milliseconds(1000), std::chrono::milliseconds(400)});
  EXPECT_EQ(narrate(*local, false), templated);
  server.on("POST", "v1/chat/completions", {200, "{}", std::chrono::milliseconds(2000)});
  EXPECT_EQ(narrate(*local, false), templated);
}

}  // namespace
