#!/bin/sh
# Runs every benchmark of the project from the top of the tree (make bench);
# each area keeps its own script (run one directly for its options).
set -e
cd "$(dirname "$0")/.."
/usr/bin/python3 bench/vdm_bench.py
/usr/bin/python3 bench/host_throughput.py
/usr/bin/python3 bench/fossil_bench.py
/usr/bin/python3 bench/door_bench.py
