#!/usr/bin/env bash
# Checks that Quillop's speed does not depend on how a benchmark language is written: each
# workload's language is rewritten by tools/variant.py (actions renamed and declared in another
# order, instruction blocks in another order, registers renamed, independent instructions
# swapped), both are run on the same source, their outputs compared, and their times taken in
# turns as bench/run.sh takes them.
#
#   bench/variant.sh [options]
#
#   --workloads "..."     default: arith pascal config dense ledger
#   --mb N                source size in MB; default 10
#   --runs N              rounds; default 7
#   --build-dir DIR       default <repo>/build-bench (built by bench/run.sh when missing)
#
# Prints per workload the MB/s of both and the median of the rounds' ratios (variant time over
# original time; 1.00 = the same speed), with and without the trace when Quillop has --quiet.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$ROOT/build-bench
WORKLOADS="arith pascal config dense ledger"
MB=10
RUNS=7
while [ $# -gt 0 ]; do
  case "$1" in
    --workloads) WORKLOADS=$2; shift ;;
    --mb) MB=$2; shift ;;
    --runs) RUNS=$2; shift ;;
    --build-dir) BUILD=$2; shift ;;
    -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { print }' "$0"; exit 0 ;;
    *) echo "variant.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

# bench/run.sh builds the tools and generates the sources (and checks the references).
bash "$ROOT/bench/run.sh" --build-dir "$BUILD" --sizes "$MB" --workloads "$WORKLOADS" \
  --no-timing --no-analysis --check-max 0 >&2
Q=$BUILD/quillop
B=$BUILD/bench
WORK=$BUILD/work
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/quillop-variant.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
lang_of() { case $1 in dense) echo arith ;; *) echo "$1" ;; esac; }
QUIET=""
"$Q" --help 2>/dev/null | grep -q -- --quiet && QUIET=--quiet

echo "| workload | MB | trace | original MB/s | variant MB/s | variant / original |"
echo "|---|---:|---|---:|---:|---:|"
for w in $WORKLOADS; do
  orig=$ROOT/bench/lang/$(lang_of "$w").lng
  var=$SCRATCH/$(lang_of "$w")-variant.lng
  python3 "$ROOT/bench/tools/variant.py" "$orig" "$var"
  src=$WORK/$w-$MB.src
  # The same target and the same standard output but for the line that names the language file.
  "$Q" "$orig" "$src" "$SCRATCH/a.target" | grep -v '^Quillop v' | md5sum >"$SCRATCH/a.sum"
  "$Q" "$var" "$src" "$SCRATCH/b.target" | grep -v '^Quillop v' | md5sum >"$SCRATCH/b.sum"
  if ! cmp -s "$SCRATCH/a.target" "$SCRATCH/b.target" || ! cmp -s "$SCRATCH/a.sum" "$SCRATCH/b.sum"; then
    echo "variant.sh: the variant of $w translates differently" >&2
    exit 1
  fi
  for opt in "" $QUIET; do
    : >"$SCRATCH/times"
    for round in $(seq 0 "$RUNS"); do  # round 0 warms up
      read -r a _ < <("$B/bench_timeit" 1 /dev/null "$Q" $opt "$orig" "$src" "$SCRATCH/t")
      read -r b _ < <("$B/bench_timeit" 1 /dev/null "$Q" $opt "$var" "$src" "$SCRATCH/t")
      [ "$round" = 0 ] || echo "$a $b" >>"$SCRATCH/times"
    done
    bytes=$(stat -c %s "$src")
    awk -v w="$w" -v mb="$MB" -v bytes="$bytes" -v trace="$([ -n "$opt" ] && echo no || echo yes)" '
      function median(v, n,   i, j, x) {
        for (i = 2; i <= n; ++i) { x = v[i]; for (j = i - 1; j >= 1 && v[j] > x; --j) v[j + 1] = v[j]; v[j + 1] = x }
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
      }
      { ++n; a[n] = $1; b[n] = $2; r[n] = $2 / $1 }
      END { printf "| %s | %s | %s | %.1f | %.1f | %.2f |\n", w, mb, trace,
              bytes / 1e6 / median(a, n), bytes / 1e6 / median(b, n), median(r, n) }' "$SCRATCH/times"
  done
done
