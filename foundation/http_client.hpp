// HTTP transport: blocking requests on one reusable libcurl handle.
// Pure C++ with no Python calls, so the binding runs it with the GIL released.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace orlenta::http {

// Initialises libcurl for the process; later calls do nothing.
void global_init();

// Counts the forks that led to this process (after global_init): what a process made under an
// older count was inherited from its parent.
unsigned long fork_generation() noexcept;

struct Result {
  bool failed;
  // The raw reply body on success; on failure libcurl's own description of it.
  std::string text;
  // Abandoned because the caller's interrupt check asked for it; `failed` is set too.
  bool interrupted = false;
};

// Asked every kInterruptSliceMs or so while a request waits; true abandons the request.
class Interrupt {
 public:
  virtual bool requested() = 0;

 protected:
  ~Interrupt() = default;
};

// How long a request may wait on the network before its interrupt check is asked again.
inline constexpr int kInterruptSliceMs = 100;

// One connection cache: consecutive requests to the same server reuse the
// connection. Not for concurrent use; one thread at a time.
//
// A forked child never speaks on a connection it inherited, nor closes one in a way the peer
// could see (no TLS close notice): it drops its copies of the sockets, leaves the inherited
// libcurl state untouched, and opens its own connections.
//
// Every request follows redirects, speaks only http and https (also after a
// redirect; a request to an https address is never redirected to plain http),
// verifies TLS peers, ignores proxy settings of the environment and
// fails on any final status outside 2xx (an error, or a redirect without a
// Location to follow) without returning that reply's body.
// `timeout_seconds` bounds each wait: connecting, and any stretch in which no
// byte moves either way; a slow but steady transfer may take longer in total.
class Client {
 public:
  Client() noexcept;
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // POST of `body` as given (libcurl labels it application/x-www-form-urlencoded).
  Result post(const std::string& url, std::string_view body, double timeout_seconds,
              Interrupt* interrupt = nullptr);
  // A request without a body.
  Result get(const std::string& url, double timeout_seconds, Interrupt* interrupt = nullptr);

  // Where trusted certificates are found instead of the system's defaults: a PEM file and a
  // hashed directory, as OpenSSL's SSL_CERT_FILE and SSL_CERT_DIR name them. Empty keeps the
  // default.
  void trust(std::string_view ca_file, std::string_view ca_dir);

 private:
  struct Handles;
  Result perform(const std::string& url, const std::string_view* body, double timeout_seconds,
                 Interrupt* interrupt);
  void forget_inherited() noexcept;

  std::unique_ptr<Handles> handles_;  // created on first use
  std::string ca_file_;
  std::string ca_dir_;
};

}  // namespace orlenta::http
