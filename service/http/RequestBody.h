#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Request-body validation: the service's one way to read the fields of a JSON body. Every
// field is read with its type checked; a body that is not a JSON object, a required field
// that is missing, or a field of another type throws http::Refusal, which the server answers
// as {"detail": "<key> must be …"} with 400 (413 for a list over its bound). A route reads
// all its fields first, before it changes anything:
//
//   const http::Body body(req);
//   const std::string mode = body.text("scan_mode");
//   const std::vector<std::string> paths = body.texts("file_paths", {.required = true, .atMost = 10000});
//
// and refuses a value the types cannot express (an unknown word) with
// `throw http::Refusal(400, "未知的流转目标。")`, so every refusal has the same shape, in the user's words.
namespace orvane::http {

// A request the route will not serve as sent; the server answers status {"detail": detail}.
class Refusal : public std::runtime_error {
 public:
  Refusal(int status, const std::string& detail) : std::runtime_error(detail), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// How Body::texts reads a list.
struct ListRule {
  bool required = false;  // absent or null is refused instead of read as empty
  bool unique = false;    // repeated items are dropped, the first kept
  std::size_t atMost = std::numeric_limits<std::size_t>::max();  // more items: 413
};

class Body {
 public:
  // Refused when the body is not a JSON object.
  explicit Body(const httplib::Request& req);

  // Present and not null.
  bool has(std::string_view key) const;

  // Required.
  std::string text(std::string_view key) const;
  std::int64_t integer(std::string_view key) const;
  double number(std::string_view key) const;  // any finite JSON number
  // Optional: absent or null gives the fallback.
  std::string text(std::string_view key, std::string fallback) const;
  bool boolean(std::string_view key, bool fallback) const;
  // A list of strings.
  std::vector<std::string> texts(std::string_view key, ListRule rule = {}) const;
  // A list of objects, each read as a Body of its own.
  std::vector<Body> objects(std::string_view key, ListRule rule = {}) const;

 private:
  explicit Body(nlohmann::json json) : json_(std::move(json)) {}
  const nlohmann::json* find(std::string_view key) const;
  // The array under key, its size checked; null when absent and not required.
  const nlohmann::json* list(std::string_view key, const ListRule& rule, const char* what) const;

  nlohmann::json json_;
};

}  // namespace orvane::http
