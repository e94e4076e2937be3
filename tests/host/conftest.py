"""Fixtures of the host tests live in hostutil.py with their helpers."""
from hostutil import *  # noqa: F401,F403
