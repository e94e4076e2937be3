"""Helpers of the DOS runtime's end-to-end tests."""
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get("ZEMB_BUILD", os.path.join(ROOT, "build"))


def built(name):
    path = os.path.join(BUILD, name)
    assert os.path.exists(path), f"{path} is not built (run make)"
    return path
