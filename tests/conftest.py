import socket

import pytest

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
