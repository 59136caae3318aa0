#include "foundation/http_client.hpp"

#include <curl/curl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

namespace orlenta::http {

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

constexpr long kMaxRedirects = 10;
constexpr char kAllowedProtocols[] = "http,https";
constexpr char kSecureOnly[] = "https";
constexpr char kBadTimeout[] = "timeout must be a positive number of seconds";

// State of one request, reachable from libcurl's callbacks.
struct Transfer {
  CURL* easy = nullptr;
  std::string body;
  curl_off_t received = 0;  // header and body bytes, over all redirects
  bool downgrade_refused = false;
};

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char wanted, char given) {
           return wanted == (given >= 'A' && given <= 'Z' ? given - 'A' + 'a' : given);
         });
}

// A reply from an https address that sends the request on to plain http, at any hop of a chain.
bool is_downgrade(CURL* easy, std::string_view header) {
  constexpr std::string_view location = "location:";
  if (!starts_with_nocase(header, location)) return false;
  header.remove_prefix(location.size());
  while (!header.empty() && (header.front() == ' ' || header.front() == '\t')) {
    header.remove_prefix(1);
  }
  char* current = nullptr;
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &current);
  return current != nullptr && starts_with_nocase(current, "https:") &&
         starts_with_nocase(header, "http:");
}

size_t on_body(char* data, size_t, size_t size, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  try {
    transfer->body.append(data, size);
  } catch (const std::bad_alloc&) {
    return 0;  // libcurl fails the transfer with a write error
  }
  transfer->received += static_cast<curl_off_t>(size);
  return size;
}

size_t on_header(char* data, size_t, size_t size, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->received += static_cast<curl_off_t>(size);
  if (is_downgrade(transfer->easy, {data, size})) {
    transfer->downgrade_refused = true;
    return 0;  // libcurl ends the transfer before it follows
  }
  return size;
}

// What has moved so far; any change means the peer is alive.
struct Progress {
  curl_off_t received = 0;
  curl_off_t sent = 0;
  curl_off_t connect_time = 0;  // changes when a (redirected) connection is made
  long redirects = 0;
  bool operator==(const Progress&) const = default;
};

Progress progress_of(CURL* easy, const Transfer& transfer) {
  Progress p;
  p.received = transfer.received;
  curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &p.sent);
  curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &p.connect_time);
  curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &p.redirects);
  return p;
}

// Milliseconds for libcurl, never 0: libcurl reads 0 as "no limit".
long to_millis(double seconds) {
  const double ms = std::ceil(seconds * 1000.0);
  return ms >= static_cast<double>(INT_MAX) ? INT_MAX : std::max(1L, static_cast<long>(ms));
}

Result failure(std::string text) { return {true, std::move(text)}; }

// A redirect must not take a request made over https to plain http: the body, credentials and
// all, would go out in clear. Anything not plainly http may be redirected to https only.
// (The header callback refuses the same step inside a chain that began over http.)
const char* redirect_protocols(const std::string& url) {
  return starts_with_nocase(url, "http:") ? kAllowedProtocols : kSecureOnly;
}

std::atomic<unsigned long> forks{0};

void count_fork() noexcept { forks.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    pthread_atfork(nullptr, nullptr, count_fork);
  });
}

unsigned long fork_generation() noexcept { return forks.load(std::memory_order_relaxed); }

// The connection cache lives in the multi handle, so it survives the per-request
// reset of the easy handle and its removal from the multi after each transfer.
struct Client::Handles {
  // A socket libcurl opened for this cache, known by its inode too: should a number have been
  // reused for another file meanwhile, that file is never closed in its place.
  struct Socket {
    curl_socket_t number;
    dev_t device;
    ino_t inode;

    static bool identify(curl_socket_t number, Socket& socket) {
      struct stat status {};
      if (fstat(number, &status) != 0) return false;
      socket = {number, status.st_dev, status.st_ino};
      return true;
    }
    bool still_open() const {
      Socket now{};
      return identify(number, now) && now.device == device && now.inode == inode;
    }
  };

  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* no_expect = nullptr;
  char error[CURL_ERROR_SIZE] = {};
  const unsigned long generation = fork_generation();
  std::vector<Socket> sockets;  // open now

  static curl_socket_t open_socket(void* user, curlsocktype, curl_sockaddr* address) {
    const curl_socket_t number = ::socket(address->family, address->socktype, address->protocol);
    if (number == CURL_SOCKET_BAD) return number;
    try {
      Socket opened{};
      if (Socket::identify(number, opened)) static_cast<Handles*>(user)->sockets.push_back(opened);
    } catch (const std::bad_alloc&) {
      ::close(number);
      return CURL_SOCKET_BAD;
    }
    return number;
  }
  static int close_socket(void* user, curl_socket_t number) {
    std::erase_if(static_cast<Handles*>(user)->sockets,
                  [number](const Socket& socket) { return socket.number == number; });
    return ::close(number);
  }

  Handles() : multi(curl_multi_init()), easy(curl_easy_init()) {
    // Large POSTs would otherwise wait up to a second for "100 Continue"
    // from servers that never send it, which reads as a stall.
    no_expect = curl_slist_append(nullptr, "Expect:");
  }
  ~Handles() {
    if (multi) curl_multi_cleanup(multi);
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(no_expect);
  }
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;
};

Client::Client() noexcept = default;

Client::~Client() {
  if (handles_ && handles_->generation != fork_generation()) forget_inherited();
}

// The sockets are the parent's too: closing our copies sends nothing and leaves its connections
// open. The libcurl state would speak on them (a TLS close notice, for one), so it stays as it is.
void Client::forget_inherited() noexcept {
  for (const Handles::Socket& socket : handles_->sockets) {
    if (socket.still_open()) ::close(socket.number);
  }
  static_cast<void>(handles_.release());  // never freed: freeing would speak on the sockets
}

Result Client::post(const std::string& url, std::string_view body, double timeout_seconds,
                    Interrupt* interrupt) {
  return perform(url, &body, timeout_seconds, interrupt);
}

Result Client::get(const std::string& url, double timeout_seconds, Interrupt* interrupt) {
  return perform(url, nullptr, timeout_seconds, interrupt);
}

void Client::trust(std::string_view ca_file, std::string_view ca_dir) {
  if (ca_file != ca_file_) ca_file_ = ca_file;
  if (ca_dir != ca_dir_) ca_dir_ = ca_dir;
}

Result Client::perform(const std::string& url, const std::string_view* body, double timeout_seconds,
                       Interrupt* interrupt) {
  if (!std::isfinite(timeout_seconds) || !(timeout_seconds > 0)) return failure(kBadTimeout);
  // libcurl reads the URL as a C string: an embedded NUL would silently request
  // whatever precedes it, a different resource (or host) than the one asked for.
  if (url.find('\0') != std::string::npos) return failure(curl_easy_strerror(CURLE_URL_MALFORMAT));

  if (handles_ && handles_->generation != fork_generation()) forget_inherited();
  if (!handles_) {
    try {
      handles_ = std::make_unique<Handles>();
    } catch (const std::bad_alloc&) {
      return failure(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    }
    if (!handles_->multi || !handles_->easy) {
      handles_.reset();
      return failure(curl_easy_strerror(CURLE_FAILED_INIT));
    }
  }
  Handles& h = *handles_;
  CURL* easy = h.easy;
  const long timeout_ms = to_millis(timeout_seconds);
  Transfer transfer;
  transfer.easy = easy;

  curl_easy_reset(easy);
  h.error[0] = '\0';
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, h.error);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, redirect_protocols(url));
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");  // "" also overrides *_proxy variables
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_file_.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file_.c_str());
  if (!ca_dir_.empty()) curl_easy_setopt(easy, CURLOPT_CAPATH, ca_dir_.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);  // the body is returned as sent
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, Handles::open_socket);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &h);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, Handles::close_socket);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, &h);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  if (body) {
    // Never a null pointer: libcurl would then read the body from stdin.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body->empty() ? "" : body->data());
    if (h.no_expect) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, h.no_expect);
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }

  if (CURLMcode mc = curl_multi_add_handle(h.multi, easy); mc != CURLM_OK) {
    return failure(curl_multi_strerror(mc));
  }

  // libcurl's timer covers connecting; stalls after that are caught here rather
  // than with its low-speed limit, which works in whole seconds only.
  const Millis stall_limit(timeout_ms);
  const Millis slice(kInterruptSliceMs);
  bool stalled = false;
  bool interrupted = false;
  int running = 0;
  CURLMcode mc = curl_multi_perform(h.multi, &running);
  Progress seen = progress_of(easy, transfer);
  Clock::time_point last_move = Clock::now();
  Clock::time_point next_check = last_move + slice;
  while (mc == CURLM_OK && running) {
    // The wait ends at the stall limit or, with an interrupt check, at the next check: a
    // request that answers within a slice never asks.
    auto until = last_move + stall_limit;
    if (interrupt != nullptr) until = std::min(until, next_check);
    const auto left = std::chrono::ceil<Millis>(until - Clock::now());
    const int wait_ms = static_cast<int>(std::clamp<Millis::rep>(left.count(), 0, INT_MAX));
    int woken = 0;  // sockets with something to read (or room to write)
    mc = curl_multi_poll(h.multi, nullptr, 0, wait_ms, &woken);
    if (mc != CURLM_OK) break;
    if (interrupt != nullptr && Clock::now() >= next_check) {
      if (interrupt->requested()) {
        interrupted = true;
        break;
      }
      next_check = Clock::now() + slice;
    }
    mc = curl_multi_perform(h.multi, &running);
    if (mc != CURLM_OK || !running) break;
    // Bytes that libcurl consumes itself, such as the framing of a chunked body, reach no
    // callback: a socket that ended the wait counts as movement too.
    if (Progress now = progress_of(easy, transfer); now != seen || woken > 0) {
      seen = now;
      last_move = Clock::now();
    } else if (Clock::now() - last_move >= stall_limit) {
      stalled = true;
      break;
    }
  }

  CURLcode code = CURLE_OK;
  bool finished = false;
  int queued = 0;
  while (CURLMsg* msg = curl_multi_info_read(h.multi, &queued)) {
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
      code = msg->data.result;
      finished = true;
    }
  }
  // Removing an unfinished transfer closes its connection, so none is reused
  // with part of an old reply still in it.
  curl_multi_remove_handle(h.multi, easy);

  if (interrupted) {
    Result abandoned = failure("Request abandoned: interrupted");
    abandoned.interrupted = true;
    return abandoned;
  }
  if (mc != CURLM_OK) return failure(curl_multi_strerror(mc));
  if (stalled) {
    return failure("Operation timed out: nothing transferred for " + std::to_string(timeout_ms) +
                   " milliseconds");
  }
  if (!finished) return failure(curl_easy_strerror(CURLE_RECV_ERROR));
  if (transfer.downgrade_refused) return failure("Redirect from https to http refused");
  if (code != CURLE_OK) return failure(h.error[0] ? h.error : curl_easy_strerror(code));
  // Only a 2xx reply answers the request. A redirect that could not be followed (it named no
  // Location) ends here with its own status and body, which are no answer either. Its connection
  // is not kept: a 304 may have brought a body it should not have, which the next reply on the
  // same connection would begin with.
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    handles_.reset();
    return failure("The requested URL returned error: " + std::to_string(status));
  }
  return {false, std::move(transfer.body)};
}

}  // namespace orlenta::http
