// The login handshake: four requests that fetch the analytics server address, the account's
// asset list, its position limit and the login verdict.
#include "client/failure.hpp"
#include "client/fields.hpp"
#include "client/orlenta.hpp"
#include "client/request_text.hpp"
#include "foundation/sealing.hpp"

namespace orlenta::members {
namespace {

// Ends the handshake after a failed transport call.
struct TransportFailed {};

class Handshake {
 public:
  Handshake(PyObject* client, const Args& args) : client_(client), args_(args) {}

  Ref run() {
    Ref transport = field<"_aHttp">(client_);
    Ref banner = own(PyUnicode_Concat(interned<"Orlenta Python Client Version ">(),
                                      field<"_version">(client_).get()));
    set_field<"UserAgent">(transport.get(), banner.get());
    if (truth(proxy_address())) {
      call_method<"setProxy">(transport.get(), proxy_address(), args_[5], args_[6]);
    }
    if (!truth(field<"_clientKey">(client_).get())) {
      set_field<"_clientKey">(client_, sealed_machine_key().get());
    }
    set_field<"_username">(client_, username());
    set_field<"_password">(client_, password());
    set_field<"_fx">(client_, interned<"USD">());
    set_field<"Timeout">(transport.get(), own(PyNumber_Long(args_[3])).get());

    Ref server = post<"_getOrlentaServerURL">(credentials().with_machine_key(client_));
    set_field<"_OrlentaServer">(client_, seal_object(server.get()).get());
    if (failed()) throw TransportFailed{};

    Ref assets = post<"_assetServerURL">(credentials());
    if (failed()) throw TransportFailed{};
    if (not_equal(assets.get(), interned<"FALSE">())) {
      set_field<"_assetList">(client_, seal_object(assets.get()).get());
    }

    Ref limit = post<"_posLimitServerURL">(credentials());
    if (failed()) throw TransportFailed{};
    if (not_equal(limit.get(), interned<"FALSE">()) &&
        not_equal(limit.get(), interned<"ERROR">())) {
      set_field<"_posLimit">(client_, own(PyNumber_Long(limit.get())).get());
    }

    Credentials verdict_request = credentials().with_machine_key(client_);
    verdict_request.literal("&version=").value(field<"_version">(client_).get());
    if (not_equal(x509(), interned<"">())) verdict_request.literal("&x509=").value(x509());
    Ref verdict = post<"_loginServerURL">(std::move(verdict_request));
    if (failed()) {
      set_field<"_isloggedin">(client_, Py_False);
      throw TransportFailed{};
    }
    set_field<"_isloggedin">(client_,
                             equal(verdict.get(), interned<"TRUE">()) ? Py_True : Py_False);
    return field<"_isloggedin">(client_);
  }

 private:
  // The pairs every login request begins with: user name and password, as given.
  class Credentials : public RequestText {
   public:
    Credentials& with_machine_key(PyObject* client) {
      literal("&macAddress=").value(unseal_text(field<"_clientKey">(client).get()).get());
      return *this;
    }
  };

  Credentials credentials() const {
    Credentials request;
    request.literal("&username=").value(username());
    request.literal("&password=").value(password());
    return request;
  }

  // Posts to the service base address followed by one service path, both unsealed afresh.
  template <Literal Path>
  Ref post(const RequestText& request) {
    Ref base = unseal_text(field<"_endpoint">(client_).get());
    Ref path = unseal_text(field<Path>(client_).get());
    Ref address = own(PyUnicode_Concat(base.get(), path.get()));
    Ref one = own(PyLong_FromLong(1));
    return call_method<"retrieve">(field<"_aHttp">(client_).get(), address.get(), one.get(),
                                   request.finish().get());
  }

  bool failed() const {
    if (!truth(field<"TimeoutHit">(field<"_aHttp">(client_).get()).get())) return false;
    record(client_, Outcome::Timeout);
    return true;
  }

  PyObject* username() const { return args_[1]; }
  PyObject* password() const { return args_[2]; }
  PyObject* proxy_address() const { return args_[4]; }
  PyObject* x509() const { return args_[7]; }

  PyObject* client_;
  const Args& args_;
};

// Records a failed handshake; raises it as a general exception when the client throws.
Ref report_failure(PyObject* client) {
  CaughtError error = CaughtError::take();
  set_field<"_exceptionError">(client, error.text().get());
  return settle(client, boolean(false), [&] { raise_exception(error.value(), error.value()); });
}

}  // namespace

Ref login(PyObject* self, const Args& args) {
  // An API key equal to false (False, 0, 0.0) keeps the one stored before.
  if (not_equal(args[0], Py_False)) set_field<"_apiKey">(self, args[0]);
  try {
    return Handshake(self, args).run();
  } catch (const TransportFailed&) {
    if (!truth(field<"_throwExceptions">(self).get())) return boolean(false);
    // Raised through the general handler, like any other error of the handshake.
    PyErr_SetString(PyExc_Exception, "TIMEOUT");
    return report_failure(self);
  } catch (const PyError&) {
    return report_failure(self);
  }
}

}  // namespace orlenta::members
