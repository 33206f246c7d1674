/*
 * Checks that the replies of the real ingest routes fit the app's strict records, which scripted
 * JSON cannot prove. A card folder with one dated photo is built in a temporary directory, a
 * service is started over it in the same process, and its cards and plan replies are fetched over
 * HTTP and decoded. The volume sources and the environment variable belong to the whole process,
 * so they are set before the service starts and put back after it is gone.
 */
#include "volumes/CardIngestRecords.h"

#include "base/Volumes.h"
#include "core/ServiceHttp.h"

#include "EventLoop.h"
#include "InProcessService.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// What the service's ingest routes write, the app's records read strictly.
TEST(CardIngestWireTest, TheServicesCardsAndPlanDecode) {
  QTemporaryDir tmp;
  const QString card = tmp.path() + "/cards/EOS_DIGITAL";
  ASSERT_TRUE(fixtures::writeJpeg(card + "/DCIM/100CANON/IMG_1.JPG", 32, 24, {.dateTimeOriginal = "2024:01:08 09:30:00"}));
  // The mount table named here does not exist, so volumes of the machine running the test cannot
  // add cards to the expected one.
  orvane::Volumes::setSources({.mountInfo = (tmp.path() + "/no-mounts").toStdString()});
  qputenv("ORVANE_INGEST_CARD_ROOT", (tmp.path() + "/cards").toUtf8());
  ASSERT_TRUE(QDir().mkpath(tmp.path() + "/service"));
  {
    InProcessService service(tmp.path() + "/service");
    ASSERT_TRUE(service.start());
    const auto cards = await(ServiceHttp::getJson<CardIngestCardsResponse>(service.url("api/ingest/cards"), 10s));
    ASSERT_TRUE(cards.value) << cards.http.body.toStdString();
    ASSERT_EQ(cards.value->cards.size(), 1u);
    EXPECT_EQ(cards.value->cards[0].mountPath, card);
    EXPECT_EQ(cards.value->cards[0].isCameraCard, true);
    EXPECT_EQ(cards.value->cards[0].hasDcim, true);
    EXPECT_EQ(cards.value->cards[0].mediaCountHint, 1);

    const CardIngestRequestBody body{card, tmp.path() + "/Archive", "", "yyyy_ymd", false};
    const QJsonObject object = QJsonDocument::fromJson(json::encode(body, json::Keys::Wire)).object();
    const auto plan = await(ServiceHttp::postJson<CardIngestPlanDTO>(service.url("api/ingest/plan"), object, 30s));
    ASSERT_TRUE(plan.value) << plan.http.body.toStdString();
    EXPECT_EQ(plan.value->totalFiles, 1);
    // The photo carries its own capture date, so its date needs no fallback.
    EXPECT_EQ(plan.value->dateFallbackCount, 0);
    EXPECT_TRUE(plan.value->primarySpaceOk);
    EXPECT_EQ(plan.value->templateWord, "yyyy_ymd");
  }
  qunsetenv("ORVANE_INGEST_CARD_ROOT");
  orvane::Volumes::setSources({});
}

}  // namespace
