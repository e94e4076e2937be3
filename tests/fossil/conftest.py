"""Fixtures for ZEMBPORT's end-to-end tests: a caller on a socketpair,
zembhost with the other end as its COM handle, and zembvdm running ZEMBPORT
with the sample FOSSIL door, all real processes in one private pipe
directory."""
import pytest

from fossilhelpers import Node


@pytest.fixture
def node(procs, pipedir, tmp_path):
    n = Node(procs, tmp_path)
    yield n
    if n.caller is not None:
        n.caller.close()
