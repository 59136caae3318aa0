"""Shared pieces for tests that drive a client against the loopback service:
the credentials the fixtures log in with, the service paths of the login and a
scripted login handshake."""

from __future__ import annotations

import orlenta_corvane as oc

API_KEY = "key-1"
USER = "user"
PASSWORD = "pw"
VERSION = "1.0.014"
# What the request pipeline appends to every request of a client logged in by
# the fixtures, with no asset list and every setting at its initial value.
SESSION = f"&username={USER}&password={PASSWORD}&version={VERSION}"
# The analytics server address the scripted login hands out, relative to the service.
SERVER_PATH = "an/"
# The session part that ends every request of the `plain_logged_in` client.
PLAIN_SESSION = f"&username=u&password=p&version={VERSION}"
LOGIN_TIMEOUT = 5

_PATH_FIELDS = ("_getOrlentaServerURL", "_assetServerURL", "_posLimitServerURL", "_loginServerURL")
_fresh = oc.Orlenta()
# The service paths of the four login requests, in the order they are sent.
LOGIN_PATHS = tuple(oc._a(getattr(_fresh, name)) for name in _PATH_FIELDS)
del _fresh


def point_at(client, service):
    """Makes every login request of `client` go to the loopback service."""
    client._endpoint = oc._b(service.base_url)
    return client


def script_login(service, *replies):
    """Queues up to four login replies, one per login request in order. A reply
    is a text, or a dict of loopback reply options (e.g. {"status": 500})."""
    assert len(replies) <= len(LOGIN_PATHS)
    for path, reply in zip(LOGIN_PATHS, replies):
        if isinstance(reply, dict):
            service.reply(path=path, **reply)
        else:
            service.reply(reply, path=path)


def login_replies(service, assets="FALSE", limit="FALSE", verdict="TRUE", server=None):
    """The four replies of a login: server address (default: the service's
    SERVER_PATH), asset list, position limit, verdict. "FALSE" keeps the asset
    list and the position limit as they were."""
    return (service.base_url + SERVER_PATH if server is None else server, assets, limit, verdict)


def host_error(operation):
    """The exception the host raises for `operation()`, to compare texts with."""
    try:
        operation()
    except Exception as error:  # noqa: BLE001 - the error is the value wanted
        return error
    raise AssertionError("the operation did not fail")


def sent_with_both_end_dates(client, service, send):
    """Sets the client's EndDate to 2020-01-31, calls send("2019-12-31") for an operation's own
    end date, and returns the one request it sent split at its session part: (own, session)."""
    client.EndDate = "2020-01-31"
    service.reply("1")
    send("2019-12-31")
    [request] = service.requests
    own, session = request.text.split("&username=")
    return own, session


def sent_after(service, endpoint, prefix):
    """The one request sent, to `endpoint`: its text after `prefix`, without the session part of
    the `plain_logged_in` client."""
    [request] = service.requests
    assert request.endpoint == SERVER_PATH + endpoint
    assert request.text.startswith(prefix) and request.text.endswith(PLAIN_SESSION)
    return request.text[len(prefix): -len(PLAIN_SESSION)]


class StandIn:
    """A transport that answers every request with `reply` and reports `TimeoutHit`;
    `sent` holds (url, method, data) of every request."""

    def __init__(self):
        self.reply, self.TimeoutHit, self.sent = "", False, []

    def retrieve(self, url, method, data):
        self.sent.append((url, method, data))
        return self.reply


# Ways to make an operation fail, for the tables of failures of each family: each arranges the
# client or the service and returns the arguments the call should change.

def logged_out(client, service, closed_port_url):
    client._isloggedin = False
    return {}


def unequal_quantities(client, service, closed_port_url):
    return {"quantity": [1, 2, 3]}


def error_reply(client, service, closed_port_url):
    service.reply("ERROR")
    return {}


def refused_connection(client, service, closed_port_url):
    client._OrlentaServer = oc._b(closed_port_url)
    return {}


def access_denied(client, service, closed_port_url):
    service.reply("ACCESS_DENIED")
    return {}


def status_500(client, service, closed_port_url):
    service.reply("12", status=500)
    return {}
