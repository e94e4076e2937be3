#!/bin/sh
# Runs each fuzz harness for FUZZ_SECONDS (default 180).  New inputs go to
# build-fuzz/corpus/<harness>; the seeds kept in fuzz/corpus/<harness> are
# read only.  A crash leaves its input in build-fuzz/crashes/ and fails.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
out=${FUZZ_BUILD:-$top/build-fuzz}
seconds=${FUZZ_SECONDS:-180}
mkdir -p "$out/crashes"
status=0
for h in sigpipe:1200 cmdline:1024 telnet:4096; do
    name=${h%%:*}
    maxlen=${h#*:}
    mkdir -p "$out/corpus/$name"
    echo "fuzz: $name for $seconds s"
    if ! "$out/${name}_fuzz" -max_total_time="$seconds" -max_len="$maxlen" \
            -print_final_stats=1 -artifact_prefix="$out/crashes/$name-" \
            "$out/corpus/$name" "$top/fuzz/corpus/$name"; then
        echo "fuzz: $name FAILED (input in $out/crashes/)"
        status=1
    fi
done
exit $status
