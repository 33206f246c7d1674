#include "http/RequestBody.h"

#include <unordered_set>

namespace orvane::http {

namespace {

[[noreturn]] void refuseField(std::string_view key, const char* what) {
  throw Refusal(400, "请求字段 " + std::string(key) + " 应为" + what + "。");
}

}  // namespace

Body::Body(const httplib::Request& req) : json_(nlohmann::json::parse(req.body, nullptr, false)) {
  if (json_.is_discarded() || !json_.is_object()) throw Refusal(400, "请求内容应为一个 JSON 对象。");
}

const nlohmann::json* Body::find(std::string_view key) const {
  const auto it = json_.find(key);
  return it == json_.end() || it->is_null() ? nullptr : &*it;
}

const nlohmann::json* Body::list(std::string_view key, const ListRule& rule, const char* what) const {
  const nlohmann::json* value = find(key);
  if (!value) {
    if (rule.required) refuseField(key, what);
    return nullptr;
  }
  if (!value->is_array()) refuseField(key, what);
  // Checked before anything is copied: an oversized list costs no more than its parse.
  if (value->size() > rule.atMost) {
    throw Refusal(413, "请求字段 " + std::string(key) + " 超过 " + std::to_string(rule.atMost) + " 项。");
  }
  return value;
}

bool Body::has(std::string_view key) const { return find(key) != nullptr; }

std::string Body::text(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (!value || !value->is_string()) refuseField(key, "文本");
  return value->get<std::string>();
}

std::string Body::text(std::string_view key, std::string fallback) const {
  return has(key) ? text(key) : fallback;
}

std::int64_t Body::integer(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (!value || !value->is_number_integer()) refuseField(key, "整数");
  return value->get<std::int64_t>();
}

double Body::number(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (!value || !value->is_number()) refuseField(key, "数字");
  return value->get<double>();
}

bool Body::boolean(std::string_view key, bool fallback) const {
  const nlohmann::json* value = find(key);
  if (!value) return fallback;
  if (!value->is_boolean()) refuseField(key, " true 或 false");
  return value->get<bool>();
}

std::vector<std::string> Body::texts(std::string_view key, ListRule rule) const {
  const nlohmann::json* value = list(key, rule, "文本列表");
  if (!value) return {};
  std::vector<std::string> items;
  items.reserve(value->size());
  std::unordered_set<std::string_view> seen;
  for (const auto& item : *value) {
    if (!item.is_string()) refuseField(key, "文本列表");
    const auto& text = item.get_ref<const std::string&>();
    if (rule.unique && !seen.insert(text).second) continue;
    items.push_back(text);
  }
  return items;
}

std::vector<Body> Body::objects(std::string_view key, ListRule rule) const {
  const nlohmann::json* value = list(key, rule, "对象列表");
  if (!value) return {};
  std::vector<Body> items;
  items.reserve(value->size());
  for (const auto& item : *value) {
    if (!item.is_object()) refuseField(key, "对象列表");
    items.push_back(Body(item));
  }
  return items;
}

}  // namespace orvane::http
