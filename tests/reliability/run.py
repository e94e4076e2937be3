#!/usr/bin/python3
"""The reliability report (make reliability): runs the load and fault
scenarios on the built programs and prints, for each, how many runs passed,
the worst time to a clean end and the bytes lost.

    tests/reliability/run.py [--runs N] [--quick] [--only TEXT]

Every scenario runs in a private pipe directory and ends every process it
started; the exit status is 1 when any run failed."""
import argparse
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.dirname(HERE)]

from reliabscenarios import SCENARIOS, run  # noqa: E402
from reliablib import Result  # noqa: E402


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=3, help="runs of each fault scenario")
    ap.add_argument("--load-runs", type=int, default=1, help="runs of each load scenario")
    ap.add_argument("--quick", action="store_true", help="only the scenarios of make test")
    ap.add_argument("--only", default="", help="only scenarios whose name contains this")
    opts = ap.parse_args()
    rows = []
    failed = False
    for name, func, args, quick in SCENARIOS:
        if opts.quick and not quick or opts.only.lower() not in name.lower():
            continue
        runs = opts.load_runs if name.startswith("load") else opts.runs
        results = []
        for i in range(runs):
            base = tempfile.mkdtemp(prefix="zemb-rel-")
            pipes = os.path.join(base, "pipes")
            os.makedirs(pipes, mode=0o700)
            os.environ["ZEMB_PIPEDIR"] = pipes
            try:
                r = run(func, base, *args)
            except Exception as e:  # noqa: BLE001 - a run that breaks is a failed run
                r = Result(False, 0.0, detail=f"{type(e).__name__}: {e}")
            finally:
                shutil.rmtree(base, ignore_errors=True)
            results.append(r)
            print(f"  {name} run {i + 1}: {'ok' if r.ok else 'FAILED'} {r.took:.1f}s"
                  + (f", peak {r.peak / 1024:.0f} MiB" if r.peak else "")
                  + (f" ({r.detail})" if r.detail else ""), flush=True)
        passed = sum(r.ok for r in results)
        failed |= passed != len(results)
        worst = max((r.took for r in results if r.ok), default=0.0)
        lost = sum(r.lost for r in results)
        peak = max(r.peak for r in results)
        rows.append((name, len(results), passed, worst, lost, peak))
    print()
    print(f"{'scenario':42} {'runs':>4} {'passed':>6} {'worst clean end':>15} {'bytes lost':>10}")
    for name, runs, passed, worst, lost, peak in rows:
        print(f"{name:42} {runs:4d} {passed:6d} {worst:14.1f}s {lost:10d}")
    for name, runs, passed, worst, lost, peak in rows:
        if peak:
            print(f"{name}: peak memory of the whole set {peak / 1024:.0f} MiB (sum of RSS, sampled)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
