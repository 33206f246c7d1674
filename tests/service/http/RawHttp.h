#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

// A client that sends a request's bytes exactly as given, for tests of how the service reads
// what no well-behaved client sends.
namespace rawhttp {

struct Reply {
  int status = -1;  // -1: no reply
  std::string body;
  bool beforeAllSent = false;  // the reply began before every byte of the request was sent (sendBody returned false)
};

// Sends the head to 127.0.0.1:port, then (from the same thread) the body through sendBody,
// which returns false when the server answered or closed before its last bytes went;
// meanwhile reads the reply.
// A prelude, when given, is a whole request sent first on the same connection, its answer read
// and dropped (a request showing the token, say, so that the connection counts as the
// application's).
Reply exchange(int port, const std::string& head, const std::function<bool(int sock)>& sendBody = {},
               const std::string& prelude = {});

// Sends `total` bytes of chunked data in chunks of `chunk`, then the last chunk; false when
// the server answered or closed before the last chunk went (its data is sent past an answer,
// as by a client that does not read one). `sent`, when given, counts the data bytes sent so far.
bool sendChunked(int sock, std::size_t total, std::size_t chunk, std::atomic<std::size_t>* sent = nullptr);

}  // namespace rawhttp
