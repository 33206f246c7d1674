#include "http/RequestBody.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvane;

namespace {

httplib::Request withBody(std::string body) {
  httplib::Request req;
  req.body = std::move(body);
  return req;
}

// The status and detail a read is refused with; 0 when it is not.
std::pair<int, std::string> refusalOf(const std::string& body, const std::function<void(const http::Body&)>& read) {
  try {
    read(http::Body(withBody(body)));
  } catch (const http::Refusal& refusal) {
    return {refusal.status(), refusal.what()};
  }
  return {0, {}};
}

}  // namespace

TEST(RequestBody, RefusesWhatTheTypesDoNotAllowWithOneShapeOfDetail) {
  struct Case {
    std::string body;
    std::function<void(const http::Body&)> read;
    int status;
    std::string detail;
  };
  const auto text = [](const http::Body& b) { b.text("name"); };
  const auto list = [](const http::Body& b) { b.texts("paths", {.required = true, .atMost = 2}); };
  const Case cases[] = {
      {"[1]", text, 400, "请求内容应为一个 JSON 对象。"},
      {"not json", text, 400, "请求内容应为一个 JSON 对象。"},
      {"{}", text, 400, "请求字段 name 应为文本。"},
      {R"({"name": null})", text, 400, "请求字段 name 应为文本。"},
      {R"({"name": 3})", text, 400, "请求字段 name 应为文本。"},
      {R"({"name": "x"})", text, 0, ""},
      {R"({"n": 1.5})", [](const http::Body& b) { b.integer("n"); }, 400, "请求字段 n 应为整数。"},
      {R"({"on": "yes"})", [](const http::Body& b) { b.boolean("on", false); }, 400, "请求字段 on 应为 true 或 false。"},
      {"{}", list, 400, "请求字段 paths 应为文本列表。"},
      {R"({"paths": "a"})", list, 400, "请求字段 paths 应为文本列表。"},
      {R"({"paths": ["a", 2]})", list, 400, "请求字段 paths 应为文本列表。"},
      {R"({"paths": ["a", "b", "c"]})", list, 413, "请求字段 paths 超过 2 项。"},
      {R"({"paths": ["a", "b"]})", list, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const auto [status, detail] = refusalOf(c.body, c.read);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(detail, c.detail);
  }
}

TEST(RequestBody, OptionalFieldsFallBackAndListsKeepTheirFirstOfRepeatedItems) {
  const http::Body body(withBody(R"({"mode": null, "on": true, "paths": ["b", "a", "b"]})"));
  EXPECT_EQ(body.text("mode", "custom"), "custom");
  EXPECT_EQ(body.text("label", "custom"), "custom");
  EXPECT_TRUE(body.boolean("on", false));
  EXPECT_FALSE(body.boolean("off", false));
  EXPECT_TRUE(body.texts("missing").empty());
  EXPECT_EQ(body.texts("paths"), (std::vector<std::string>{"b", "a", "b"}));
  EXPECT_EQ(body.texts("paths", {.unique = true}), (std::vector<std::string>{"b", "a"}));
}
