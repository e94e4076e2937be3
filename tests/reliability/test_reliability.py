"""Load and faults on whole nodes (the scenarios are in reliabscenarios; the
full-size load and the report are `make reliability`)."""
import pytest

from reliabscenarios import SCENARIOS, run

CASES = [pytest.param(func, args, id=name.replace(" ", "-"))
         for name, func, args, quick in SCENARIOS if not name.startswith("load 16")]


@pytest.mark.parametrize("func,args", CASES)
def test_scenario(func, args, pipedir, tmp_path):
    r = run(func, str(tmp_path), *args)
    assert r.ok, r.detail
    assert r.lost == 0
