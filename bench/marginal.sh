#!/usr/bin/env bash
# Instructions per 0.3 MB of source, without the start-up: the callgrind count of each
# translator on a 0.6 MB source less its count on a 0.3 MB one. Counts do not depend on the
# load of the machine, so two builds can be compared on a busy one.
#
#   bench/marginal.sh [--build-dir DIR] [--quillop PATH] [--only "Q Qq hand handnt yy yynt"] [WORKLOAD...]
#
# DIR is a build made by bench/run.sh (default <repo>/build-bench); --quillop counts another
# build of Quillop against the same references. Q = Quillop, Qq = Quillop --quiet, hand and yy
# the hand-written and the flex + bison references, nt their variants without the trace.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$ROOT/build-bench
Q=""
ONLY="Q Qq hand handnt yy yynt"
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) BUILD=$2; shift 2 ;;
    --quillop) Q=$2; shift 2 ;;
    --only) ONLY=$2; shift 2 ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
WORKLOADS=${*:-arith pascal config dense ledger}
Q=${Q:-$BUILD/quillop}
B=$BUILD/bench
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
[ -x "$B/bench_gen" ] || { echo "no $B/bench_gen: run bench/run.sh --no-timing first" >&2; exit 1; }
WORK=$BUILD/work
mkdir -p "$WORK"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" >/dev/null 2>"$TMP/log" || true
  grep -o 'refs: *[0-9,]*' "$TMP/log" | tr -d ', refs:'
}

for w in $WORKLOADS; do
  lang=$w
  refs=$w
  [ "$w" = dense ] && lang=arith && refs=arith
  L=$ROOT/bench/lang/$lang.lng
  for mb in 0.3 0.6; do
    [ -f "$WORK/$w-marginal-$mb.src" ] || "$B/bench_gen" "$w" "$mb" "$WORK/$w-marginal-$mb.src"
  done
  line=$w
  for p in "Q:$Q" "Qq:$Q --quiet" "hand:$B/ref_hand_$refs" "handnt:$B/ref_hand_${refs}_notrace" \
           "yy:$B/ref_yy_$refs" "yynt:$B/ref_yy_${refs}_notrace"; do
    name=${p%%:*}
    cmd=${p#*:}
    [[ " $ONLY " == *" $name "* ]] || continue
    read -r -a argv <<<"$cmd"
    if [ ! -x "${argv[0]}" ]; then line="$line $name=-"; continue; fi
    a=$(count "${argv[@]}" "$L" "$WORK/$w-marginal-0.3.src" "$TMP/out")
    b=$(count "${argv[@]}" "$L" "$WORK/$w-marginal-0.6.src" "$TMP/out")
    line="$line $name=$(( (b - a) / 1000 ))k"
  done
  echo "$line"
done
