#!/usr/bin/env bash
# A grammar whose lookahead strings outgrow any capacity (S ::= (a)[Q1](z) with 100 optional items
# at lookahead 5) ends with 15; the advice on standard error learns it again only to twice the
# views the failed load made, so the run stays within a small multiple of that load's memory
# and says how far it looked.
#
#   capacity_advice.sh QUILLOP SOURCE_DIR
set -u
quillop=$(realpath "$1")
src=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
python3 "$src/bench/gen/families.py" views 100 views.lng 5 100000 || exit 1
printf 'a z' >views.src
# The failed load alone takes about 15 MB; learning again to Views = 2^21 took 400 MB.
(ulimit -v 300000 && exec timeout 60 "$quillop" views.lng views.src views.out) >run.stdout 2>run.stderr
got=$?
failed=0
[ $got = 15 ] || { echo "FAIL: status $got, not 15"; failed=1; }
grep -q 'Too many views' run.stdout || { echo "FAIL: no 'Too many views' on standard output"; failed=1; }
grep -q "needs more than 200000 views (learning it again stopped there); raise 'Views'" run.stderr ||
  { echo "FAIL: no bounded advice on standard error:"; cat run.stderr; failed=1; }
[ $failed = 0 ] && echo "ok: 15 with the advice bounded at twice the views made"
exit $failed
