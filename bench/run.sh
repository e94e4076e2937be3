#!/bin/sh
# Runs the benchmarks from the top of the tree (make bench).  Each area has
# its own script; run one directly for its options (e.g. --mib, --rounds).
set -e
cd "$(dirname "$0")/.."
/usr/bin/python3 bench/host_throughput.py
/usr/bin/python3 bench/vdm_bench.py
/usr/bin/python3 bench/fossil_bench.py
/usr/bin/python3 bench/door_bench.py
