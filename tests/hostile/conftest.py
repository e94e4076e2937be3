"""Fixtures for the bad-input tests (helpers in hostilelib)."""
import pytest

from hostilelib import start_host
from hostlib import dos  # noqa: F401 (the fake DOS side's fixture)


@pytest.fixture
def host(procs, pipedir, tmp_path):
    """host(*args, node="01") starts zembhost in its own directory."""
    count = [0]

    def start(*args, node="01", env=None):
        count[0] += 1
        return start_host(procs, str(tmp_path / f"host-{count[0]}"), *args, node=node, env=env)
    yield start


@pytest.fixture
def node(procs, pipedir, tmp_path):
    """One node of real programs (see fossilhelpers.Node)."""
    from fossilhelpers import Node
    n = Node(procs, tmp_path / "node")
    yield n
    if n.caller is not None:
        n.caller.close()


@pytest.fixture
def doornode(procs, pipedir, tmp_path):
    """A ZEMBDOOR node with the screen test door (see doorhelpers.Node)."""
    from doorhelpers import Node
    n = Node(procs, str(tmp_path / "doornode"))
    yield n
    if n.caller:
        n.caller.sock.close()
