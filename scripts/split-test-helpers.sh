#!/bin/sh
# Moves an area's test helpers out of its conftest.py into <area>util.py, so
# that test modules import them by a name no other area uses.
# Usage: scripts/split-test-helpers.sh AREA
set -e
area=$1
d=tests/$area
[ -f "$d/conftest.py" ] || exit 0
grep -q "^from ${area}util import" "$d/conftest.py" && exit 0
git mv "$d/conftest.py" "$d/${area}util.py"
sed -i -e 's/^sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))$//' \
       -e 's/^from conftest import /from zembtest import /' "$d/${area}util.py"
for f in "$d"/*.py; do
    [ "$f" = "$d/${area}util.py" ] && continue
    sed -i "s/^from conftest import /from ${area}util import /" "$f"
done
printf '"""Fixtures of the %s tests live in %sutil.py with their helpers."""\nfrom %sutil import *  # noqa: F401,F403\n' "$area" "$area" "$area" > "$d/conftest.py"
git add "$d"
