# Installation configuration of the client: the service addresses and the keys
# protecting them. The values are fixed when the module is built; they reach
# the module only through a generated header, in which everything but the
# built-in key is sealed. Override at configure time, e.g.
#   cmake -DORLENTA_SERVICE_BASE=https://risk.example.net/ ...
#   pip install . -C cmake.define.ORLENTA_SERVICE_BASE=https://risk.example.net/
# The defaults are the development configuration, whose base address is the
# local stand-in service.

set(ORLENTA_BUILTIN_KEY "Orl3nta-Dev-K3y!" CACHE STRING
  "Key compiled into the module in plain; it unseals the sealing key. Exactly 16 bytes of printable ASCII.")
set(ORLENTA_SEALING_KEY "orlenta-local-development-key-32" CACHE STRING
  "Key the service addresses are sealed under; stored sealed under ORLENTA_BUILTIN_KEY. 16, 24 or 32 bytes.")
set(ORLENTA_SERVICE_BASE "http://127.0.0.1:8765/" CACHE STRING
  "Base address of the risk-analytics service; the paths below are relative to it.")
set(ORLENTA_LOGIN_PATH "login.zpx" CACHE STRING
  "Path of the login service, relative to ORLENTA_SERVICE_BASE.")
set(ORLENTA_SERVER_PATH "getserver.zpx" CACHE STRING
  "Path of the server-assignment service, relative to ORLENTA_SERVICE_BASE.")
set(ORLENTA_ASSET_PATH "assets.zpx" CACHE STRING
  "Path of the asset service, relative to ORLENTA_SERVICE_BASE.")
set(ORLENTA_POSLIMIT_PATH "poslimit.zpx" CACHE STRING
  "Path of the position-limit service, relative to ORLENTA_SERVICE_BASE.")
set(ORLENTA_KEYSERVER_PATH "keyserver.zpx" CACHE STRING
  "Path of the key service, relative to ORLENTA_SERVICE_BASE.")

# Catch bad keys here rather than as a failing build step later on.
# string(LENGTH) counts bytes, which is what the cipher cares about.
string(LENGTH "${ORLENTA_BUILTIN_KEY}" _orlenta_builtin_key_length)
if(NOT _orlenta_builtin_key_length EQUAL 16)
  message(FATAL_ERROR
    "ORLENTA_BUILTIN_KEY must be exactly 16 bytes long (it is ${_orlenta_builtin_key_length}).")
endif()
if(NOT ORLENTA_BUILTIN_KEY MATCHES "^[ -~]+$")
  message(FATAL_ERROR "ORLENTA_BUILTIN_KEY must consist of printable ASCII characters.")
endif()
string(LENGTH "${ORLENTA_SEALING_KEY}" _orlenta_sealing_key_length)
if(NOT _orlenta_sealing_key_length MATCHES "^(16|24|32)$")
  message(FATAL_ERROR
    "ORLENTA_SEALING_KEY must be 16, 24 or 32 bytes long (it is ${_orlenta_sealing_key_length}).")
endif()

# orlenta_generate_sealed_config(<tool> <out_header>)
#
# Adds the custom command that runs the sealing tool target <tool> to produce
# <out_header>. It re-runs when the tool is rebuilt or any value above changes:
# a digest of the values goes into a stamp file, which file(CONFIGURE) rewrites
# only when its content differs (a digest, so no key lands there in plain).
# Nonces are fresh on each run, so the header differs between runs even for
# the same values.
function(orlenta_generate_sealed_config tool out_header)
  get_filename_component(_dir "${out_header}" DIRECTORY)
  file(MAKE_DIRECTORY "${_dir}")

  set(_values "")
  foreach(_var IN ITEMS ORLENTA_BUILTIN_KEY ORLENTA_SEALING_KEY ORLENTA_SERVICE_BASE
      ORLENTA_LOGIN_PATH ORLENTA_SERVER_PATH ORLENTA_ASSET_PATH ORLENTA_POSLIMIT_PATH
      ORLENTA_KEYSERVER_PATH)
    # Length-prefixed, so no two different settings give the same text.
    string(LENGTH "${${_var}}" _length)
    string(APPEND _values "${_var}:${_length}:${${_var}}\n")
  endforeach()
  string(SHA256 ORLENTA_SEALED_CONFIG_DIGEST "${_values}")
  set(_stamp "${out_header}.stamp")
  file(CONFIGURE OUTPUT "${_stamp}" @ONLY
    CONTENT "@ORLENTA_SEALED_CONFIG_DIGEST@\n")

  add_custom_command(
    OUTPUT "${out_header}"
    COMMAND ${tool} header "${out_header}"
      "${ORLENTA_BUILTIN_KEY}" "${ORLENTA_SEALING_KEY}" "${ORLENTA_SERVICE_BASE}"
      "${ORLENTA_LOGIN_PATH}" "${ORLENTA_SERVER_PATH}" "${ORLENTA_ASSET_PATH}"
      "${ORLENTA_POSLIMIT_PATH}" "${ORLENTA_KEYSERVER_PATH}"
    DEPENDS ${tool} "${_stamp}"
    COMMENT "Sealing the installation configuration into ${out_header}"
    VERBATIM)
endfunction()
