#!/bin/sh
# Runs the benchmarks from the top of the tree (make bench).
set -e
cd "$(dirname "$0")/.."
/usr/bin/python3 bench/host_throughput.py "$@"
