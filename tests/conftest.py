import datetime
import ipaddress
import socket
import ssl

import pytest
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

import orlenta_corvane as oc
from client_support import (API_KEY, LOGIN_TIMEOUT, PASSWORD, USER, StandIn, login_replies, point_at,
                            script_login)
from loopback import LoopbackService


@pytest.fixture(scope="session")
def loopback_service():
    """One loopback HTTP service for the whole session; tests use `service`."""
    service = LoopbackService()
    try:
        yield service
    finally:
        service.shutdown()


@pytest.fixture
def service(loopback_service):
    """The loopback service with nothing queued or recorded; anything a test
    leaves waiting (a delay, a trickle) is abandoned when it ends."""
    loopback_service.reset()
    yield loopback_service
    loopback_service.reset()


@pytest.fixture(scope="session")
def closed_port_url():
    """An http URL on 127.0.0.1 that refuses connections: its port is held by a
    socket that is bound but never listens, so nothing else can take it."""
    holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        holder.bind(("127.0.0.1", 0))
        yield f"http://127.0.0.1:{holder.getsockname()[1]}/"
    finally:
        holder.close()


@pytest.fixture
def client(service):
    """A new Orlenta whose login requests go to the loopback service."""
    return point_at(oc.Orlenta(), service)


@pytest.fixture
def log_in(service):
    """log_in(client, assets=, limit=, verdict=, server=, **login_arguments) ->
    the login's result. Scripts the four replies (see client_support.login_replies),
    then logs in with API_KEY, USER, PASSWORD and a time-out of LOGIN_TIMEOUT
    unless the arguments say otherwise."""

    def run(client, assets="FALSE", limit="FALSE", verdict="TRUE", server=None, **arguments):
        script_login(service, *login_replies(service, assets, limit, verdict, server))
        arguments = {"APIKey": API_KEY, "username": USER, "password": PASSWORD,
                     "timeout": LOGIN_TIMEOUT, **arguments}
        return client.Orlenta_Login(**arguments)

    return run


@pytest.fixture
def logged_in(request, client, log_in, service):
    """`client` after a successful login, with the service's records cleared so
    that `service.requests` holds only what the test sends. Without a parameter
    the login keeps no asset list and the position limit 250, so a request goes
    out as its text followed by client_support.SESSION; parametrize it
    indirectly with log_in's keywords for another login, e.g.
    @pytest.mark.parametrize("logged_in", [{"assets": "XXXAAPL,MSFTYYYY", "limit": "3"}], indirect=True)."""
    assert log_in(client, **getattr(request, "param", {})) is True
    service.reset()
    return client


@pytest.fixture
def plain_logged_in(client, log_in, service):
    """`client` logged in as KEY / u / p, with no asset list, the position limit 250 and the
    service's records cleared: its requests read "code=KEY..." and end with
    "&username=u&password=p&version=1.0.014"."""
    assert log_in(client, APIKey="KEY", username="u", password="p") is True
    service.reset()
    return client


@pytest.fixture
def stand_in(logged_in):
    """`logged_in` with its transport replaced by a StandIn: (client, stand-in)."""
    transport = StandIn()
    logged_in._aHttp = transport
    return logged_in, transport


@pytest.fixture(scope="module")
def certificate(tmp_path_factory):
    """A throwaway self-signed certificate for 127.0.0.1: (certificate file, key file)."""
    folder = tmp_path_factory.mktemp("tls")
    key = ec.generate_private_key(ec.SECP256R1())
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")])
    now = datetime.datetime.now(datetime.timezone.utc)
    made = (x509.CertificateBuilder()
            .subject_name(name).issuer_name(name).public_key(key.public_key())
            .serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(minutes=5))
            .not_valid_after(now + datetime.timedelta(days=1))
            .add_extension(x509.SubjectAlternativeName(
                [x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]), critical=False)
            .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
            .sign(key, hashes.SHA256()))
    certificate_file, key_file = folder / "certificate.pem", folder / "key.pem"
    certificate_file.write_bytes(made.public_bytes(serialization.Encoding.PEM))
    key_file.write_bytes(key.private_bytes(serialization.Encoding.PEM,
                                           serialization.PrivateFormat.PKCS8,
                                           serialization.NoEncryption()))
    return certificate_file, key_file


@pytest.fixture(scope="module")
def https_loopback(certificate):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(*certificate)
    with LoopbackService(tls=context) as service:
        yield service


@pytest.fixture
def https_service(https_loopback, certificate, monkeypatch):
    """The https loopback service, its certificate trusted by the transport for this test only."""
    monkeypatch.setenv("SSL_CERT_FILE", str(certificate[0]))
    https_loopback.reset()
    yield https_loopback
    https_loopback.reset()
