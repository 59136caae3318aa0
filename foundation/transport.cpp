#include "foundation/transport.hpp"

#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/http_client.hpp"
#include "module/binding.hpp"

namespace orlenta {
namespace {

struct HttpObject {
  Instance base;
  http::Client* client;  // made on the first request; one connection cache per transport
  // A second thread must not enter the same client. The mark holds only in the process that
  // set it: a child forked during a request has no thread making it.
  bool busy;
  unsigned long busy_generation;
};

HttpObject* as_http(PyObject* self) { return reinterpret_cast<HttpObject*>(self); }

void release_client(PyObject* self) {
  delete as_http(self)->client;
  as_http(self)->client = nullptr;
}

void http_dealloc(PyObject* self) { destroy_instance(self, release_client); }

// An expected failure of one request: its text is what `retrieve` returns.
struct RequestFailure {
  std::string text;
};

// Turns the Python error now set into a request failure. Interruptions that are not errors (a
// keyboard interrupt, an exit request) are no failure of the request and keep propagating.
RequestFailure failure_from_python_error() {
  Ref text = CaughtError::take().text();
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text.get(), &size);
  if (utf8 == nullptr) throw PyError{};
  return {std::string(utf8, static_cast<std::size_t>(size))};
}

std::string utf8_of(PyObject* value, const char* what) {
  if (!PyUnicode_Check(value)) {
    throw RequestFailure{std::string(what) + " must be str, not " + Py_TYPE(value)->tp_name};
  }
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
  if (utf8 == nullptr) throw PyError{};
  return {utf8, static_cast<std::size_t>(size)};
}

double seconds_of(PyObject* timeout) {
  if (!PyLong_Check(timeout) && !PyFloat_Check(timeout)) {
    throw RequestFailure{std::string("timeout must be a number, not ") + Py_TYPE(timeout)->tp_name};
  }
  const double seconds = PyFloat_AsDouble(timeout);
  if (seconds == -1.0 && PyErr_Occurred()) throw PyError{};
  return seconds;
}

// The body: `data.encode("utf-8")` for method 1; otherwise bytes as given, or None for none.
Ref body_of(PyObject* method, PyObject* data) {
  Ref one = own(PyLong_FromLong(1));
  if (equal(method, one.get())) {
    if (PyUnicode_CheckExact(data)) return own(PyUnicode_AsUTF8String(data));
    Ref encoded = own(PyObject_CallMethod(data, "encode", "s", "utf-8"));
    if (!PyBytes_Check(encoded.get())) throw RequestFailure{"encoded data must be bytes"};
    return encoded;
  }
  if (data == Py_None || PyBytes_Check(data)) return Ref::borrow(data);
  throw RequestFailure{std::string("data must be bytes or None, not ") + Py_TYPE(data)->tp_name};
}

// Marks the transport busy while its client works without the GIL.
class BusyClient {
 public:
  explicit BusyClient(HttpObject* transport) : transport_(transport) {
    const unsigned long generation = http::fork_generation();
    if (transport->busy && transport->busy_generation == generation) {
      throw RequestFailure{"the transport is busy with another request"};
    }
    if (transport->client == nullptr) transport->client = new http::Client();
    transport->busy = true;
    transport->busy_generation = generation;
  }
  ~BusyClient() { transport_->busy = false; }
  http::Client& client() { return *transport_->client; }

 private:
  HttpObject* transport_;
};

// Runs the program's signal handlers while a request waits, so that Ctrl-C need not wait for the
// time-out. A handler that raises abandons the request; its exception stays set. Handlers run on
// the main thread only, so other threads never wake for them.
class SignalCheck final : public http::Interrupt {
 public:
  explicit SignalCheck(WithoutGil& unlocked) : unlocked_(unlocked) {}
  bool requested() override {
    return unlocked_.held([] { return PyErr_CheckSignals() < 0; });
  }

 private:
  WithoutGil& unlocked_;
};

// OpenSSL's own variables for where trusted certificates are, which the host's HTTP client
// honours too. Read with the GIL held: the program may change its environment meanwhile.
std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

// The reply body, or the failure of the request.
std::string exchange(HttpObject* transport, PyObject* url_value, PyObject* method, PyObject* data,
                     PyObject* timeout) {
  Ref body = body_of(method, data);
  const std::string url = utf8_of(url_value, "url");
  const double seconds = seconds_of(timeout);
  http::Result result;
  {
    BusyClient busy(transport);
    busy.client().trust(environment("SSL_CERT_FILE"), environment("SSL_CERT_DIR"));
    WithoutGil unlocked;  // `body` stays alive and unchanged: we own a reference to it
    SignalCheck signals(unlocked);
    http::Interrupt* interrupt = unlocked.main_thread() ? &signals : nullptr;
    result = body.get() == Py_None
                 ? busy.client().get(url, seconds, interrupt)
                 : busy.client().post(url,
                                      {PyBytes_AS_STRING(body.get()),
                                       static_cast<std::size_t>(PyBytes_GET_SIZE(body.get()))},
                                      seconds, interrupt);
  }
  // The handler's exception is set: a keyboard interrupt or exit request passes through.
  if (result.interrupted) throw PyError{};
  check(PyErr_CheckSignals());
  if (result.failed) throw RequestFailure{std::move(result.text)};
  return std::move(result.text);
}

Ref retrieve(PyObject* self, const Args& args) {
  set_attr(self, interned<"_timeoutHit">(), Py_False);
  Ref result;
  std::string failure;
  try {
    // Read inside the try: an unreadable `_timeout` is a failed request, not an exception.
    Ref timeout = get_attr(self, interned<"_timeout">());
    const std::string reply = exchange(as_http(self), args[0], args[1], args[2], timeout.get());
    result =
        own(PyUnicode_DecodeUTF8(reply.data(), static_cast<Py_ssize_t>(reply.size()), "strict"));
  } catch (RequestFailure& request_failure) {
    failure = std::move(request_failure.text);
  } catch (const PyError&) {
    failure = failure_from_python_error().text;
  }
  if (!result) {
    set_attr(self, interned<"_timeoutHit">(), Py_True);
    result = own(
        PyUnicode_DecodeUTF8(failure.data(), static_cast<Py_ssize_t>(failure.size()), "replace"));
  }
  return own(PyObject_CallMethodNoArgs(result.get(), interned<"strip">()));
}

Ref get_timeout(PyObject* self, const Args&) { return get_attr(self, interned<"_timeout">()); }
Ref set_timeout(PyObject* self, const Args& args) {
  set_attr(self, interned<"_timeout">(), args[0]);
  return none();
}
Ref get_timeout_hit(PyObject* self, const Args&) {
  return get_attr(self, interned<"_timeoutHit">());
}

Ref initialise(PyObject* self, const Args&) {
  Ref empty = text("");
  Ref thirty = own(PyLong_FromLong(30));
  set_attr(self, interned<"_timeoutHit">(), Py_False);
  set_attr(self, interned<"_userAgent">(), empty.get());
  set_attr(self, interned<"_proxyadr">(), empty.get());
  set_attr(self, interned<"_proxyusername">(), empty.get());
  set_attr(self, interned<"_proxypassword">(), empty.get());
  set_attr(self, interned<"_timeout">(), thirty.get());
  return none();
}

Ref set_proxy(PyObject* self, const Args& args) {
  set_attr(self, interned<"_proxyadr">(), args[0]);
  set_attr(self, interned<"_proxyusername">(), args[1]);
  set_attr(self, interned<"_proxypassword">(), args[2]);
  return none();
}

constexpr Param kValue[] = {arg("value")};
constexpr Param kProxy[] = {arg("proxyaddress"), arg("username"), arg("password")};
constexpr Param kRetrieveParams[] = {arg("url"), arg("method"), arg("data")};

constexpr Callable kGetTimeout = method("Timeout", {}, get_timeout);
constexpr Callable kSetTimeout = method("Timeout", kValue, set_timeout);
constexpr Callable kGetTimeoutHit = method("TimeoutHit", {}, get_timeout_hit);
constexpr Callable kInit = method("__init__", {}, initialise);
constexpr Callable kSetProxy = method("setProxy", kProxy, set_proxy);
constexpr Callable kRetrieve = native_method("retrieve", kRetrieveParams, retrieve);

PyObject* made_http_class = nullptr;

}  // namespace

PyObject* http_class() { return made_http_class; }

Ref make_http_class() {
  Ref made = ClassBuilder("_http", sizeof(HttpObject), http_dealloc)
                 .property<kGetTimeout, kSetTimeout>()
                 .property<kGetTimeoutHit>()
                 .method<kInit>()
                 .method<kSetProxy>()
                 .method<kRetrieve>()
                 .finish();
  made_http_class = Ref::borrow(made.get()).release();  // kept for the life of the process
  return made;
}

}  // namespace orlenta
