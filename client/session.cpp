// The client's constructor, its settings and its status properties.
#include "client/fields.hpp"
#include "client/orlenta.hpp"
#include "foundation/sealing.hpp"
#include "foundation/transport.hpp"

namespace orlenta::members {
// Gives a starting value to every field the pipeline and the properties read. The server addresses
// are stored sealed, as sealed_address returns them.
Ref initialise(PyObject* self, const Args&) {
  Ref empty = text("");
  set_field<"_endpoint">(self, sealed_address(SealedAddress::Endpoint).get());
  set_field<"_loginServerURL">(self, sealed_address(SealedAddress::LoginServer).get());
  set_field<"_getOrlentaServerURL">(self, sealed_address(SealedAddress::GetOrlentaServer).get());
  set_field<"_assetServerURL">(self, sealed_address(SealedAddress::AssetServer).get());
  set_field<"_posLimitServerURL">(self, sealed_address(SealedAddress::PosLimitServer).get());
  set_field<"_keyServerURL">(self, sealed_address(SealedAddress::KeyServer).get());
  // Starts empty; send unseals this field and puts it before each endpoint.
  set_field<"_OrlentaServer">(self, empty.get());
  set_field<"_error">(self, member(Outcome::Ok));
  set_field<"_exceptionError">(self, empty.get());
  // Each client gets its own transport object, made by calling http_class with no arguments. send
  // calls its retrieve and reads its TimeoutHit.
  set_field<"_aHttp">(self, own(PyObject_CallNoArgs(http_class())).get());
  set_field<"_version">(self, text("1.0.014").get());
  // check_position_limit compares each list's position count against this value.
  set_field<"_posLimit">(self, own(PyLong_FromLong(250)).get());
  set_field<"_period">(self, empty.get());
  set_field<"_enddate">(self, empty.get());
  set_field<"_accountid">(self, empty.get());
  // These defaults add no optional pair: no splitadjust, no decompress=false, and a sample rate of
  // 1 is not above 1.
  set_field<"_splitunroll">(self, Py_False);
  set_field<"_backfill">(self, Py_True);
  set_field<"_samplerate">(self, own(PyLong_FromLong(1)).get());
  set_field<"_sliding">(self, Py_False);
  // execute answers an empty text until this field becomes true.
  set_field<"_isloggedin">(self, Py_False);
  set_field<"_assetList">(self, empty.get());
  set_field<"_username">(self, empty.get());
  set_field<"_password">(self, empty.get());
  set_field<"_apiKey">(self, empty.get());
  set_field<"_clientKey">(self, empty.get());
  set_field<"_throwExceptions">(self, Py_False);
  return none();
}

// The last exception text while one is held, else the outcome text of the last outcome code.
Ref last_error(PyObject* self, const Args&) {
  Ref exception_text = field<"_exceptionError">(self);
  Ref empty = text("");
  // An empty exception text means none is held, so the text friendly_string gives for the outcome
  // code is returned instead.
  if (equal(exception_text.get(), empty.get())) return friendly_string(field<"_error">(self).get());
  return exception_text;
}

Ref set_period(PyObject* self, const Args& a) {
  // Lower-cased first, so a value without .lower() stores nothing.
  Ref lowered = own(PyObject_CallMethodNoArgs(a[0], interned<"lower">()));
  set_field<"_period">(self, lowered.get());
  return none();
}
}  // namespace orlenta::members
