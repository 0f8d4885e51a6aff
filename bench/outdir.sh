#!/usr/bin/env bash
# Times --out-dir over many small sources at 1 and at N jobs, in one directory of targets, and
# prints the times and how many times faster the N jobs are.
#
#   bench/outdir.sh [options]
#
#   --quillop PATH     the program (default <repo>/build/quillop)
#   --workload W       language and source kind of bench/: arith pascal config ledger (default
#                      pascal)
#   --sources N        how many sources (default 10000)
#   --bytes B          size of each source, about (default 1400)
#   --jobs "1 8"       the job counts timed; the ratios are of the first to each other one
#   --runs R           timed rounds, of which the medians are shown (default 7)
#   --dir DIR          where the sources and the targets go (default <repo>/build/outdir-bench);
#                      the file system there decides much of the time
#
# Each round runs every job count twice, taking turns: once into an empty directory (every
# target new) and once into the directory that holds the targets of the run before (every
# target replaced). The ratio shown is the median of the rounds' ratios, which a busy machine
# moves less than the times themselves.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
Q=$ROOT/build/quillop
WORKLOAD=pascal
SOURCES=10000
BYTES=1400
JOBS="1 8"
RUNS=7
DIR=$ROOT/build/outdir-bench

while [ $# -gt 0 ]; do
  case "$1" in
    --quillop) Q=$2; shift ;;
    --workload) WORKLOAD=$2; shift ;;
    --sources) SOURCES=$2; shift ;;
    --bytes) BYTES=$2; shift ;;
    --jobs) JOBS=$2; shift ;;
    --runs) RUNS=$2; shift ;;
    --dir) DIR=$2; shift ;;
    -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { print }' "$0"; exit 0 ;;
    *) echo "outdir.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

[ -x "$Q" ] || { echo "outdir.sh: no program at $Q (build it, or give --quillop)" >&2; exit 1; }
LANG_FILE=$ROOT/bench/lang/$WORKLOAD.lng
[ -f "$LANG_FILE" ] || { echo "outdir.sh: no bench/lang/$WORKLOAD.lng" >&2; exit 1; }

# The sources: one text of the workload's generator, under SOURCES names.
mkdir -p "$DIR"
DIR=$(cd "$DIR" && pwd)
GEN=$DIR/bench_gen
if [ ! -x "$GEN" ] || [ "$ROOT/bench/gen/gen.cpp" -nt "$GEN" ]; then
  "${CXX:-c++}" -O2 -std=c++20 -o "$GEN" "$ROOT/bench/gen/gen.cpp"
fi
SRC=$DIR/src
stamp="$WORKLOAD $SOURCES $BYTES"
if [ "$(cat "$DIR/stamp" 2>/dev/null)" != "$stamp" ]; then
  rm -rf "$SRC" "$DIR/stamp"
  mkdir -p "$SRC"
  "$GEN" "$WORKLOAD" "$(awk -v b="$BYTES" 'BEGIN { printf "%.6f", b / 1e6 }')" "$DIR/one.src"
  for i in $(seq -w 1 "$SOURCES"); do cp "$DIR/one.src" "$SRC/s$i.src"; done
  echo "$stamp" >"$DIR/stamp"
fi
size=$(stat -c %s "$DIR/one.src")
fs=$(stat -f -c %T "$DIR")

# One run: its wall time in seconds, or the script stops when it fails. The sources' names are
# listed once, here, and the shell reads the clock itself, so that the time is the program's
# own: neither the expansion of 10,000 names nor the start of a clock program is in it.
cd "$DIR"
NAMES=(src/*.src)
run() {  # jobs out-dir
  local t0=$EPOCHREALTIME t1
  "$Q" --quiet --out-dir="$2" --jobs="$1" "$LANG_FILE" "${NAMES[@]}" ||
    { echo "outdir.sh: quillop failed (--jobs=$1)" >&2; exit 1; }
  t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }'
}

RAW=$DIR/runs.txt
: >"$RAW"
for round in $(seq 0 "$RUNS"); do  # round 0 warms up and is not counted
  for j in $JOBS; do
    rm -rf "$DIR/out"
    new=$(run "$j" out)
    replaced=$(run "$j" out)
    [ "$round" = 0 ] || echo "$round $j $new $replaced" >>"$RAW"
  done
done
# Every target is the same text: the translation of the one source.
(cd "$DIR" && "$Q" --quiet "$LANG_FILE" one.src one.target) || true
for f in "$DIR"/out/*; do
  cmp -s "$f" "$DIR/one.target" || { echo "outdir.sh: $f differs from a single run's target" >&2; exit 1; }
done
rm -rf "$DIR/out"

echo
echo "--out-dir over $SOURCES sources of $size bytes ($WORKLOAD), targets on $fs, $(nproc) cores,"
echo "$(date -u +%Y-%m-%d); median of $RUNS rounds (seconds; ratio = median of the rounds' ratios)"
echo
awk -v jobs="$JOBS" '
  function median(list,   a, n, i, j, x) {
    n = split(list, a, " ")
    for (i = 2; i <= n; ++i) { x = a[i] + 0; for (j = i - 1; j >= 1 && a[j] + 0 > x; --j) a[j + 1] = a[j]; a[j + 1] = x }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { t[$1, $2, 1] = $3; t[$1, $2, 2] = $4; rounds[$1] = 1 }
  END {
    nj = split(jobs, js, " ")
    head = "| targets |"; rule = "|---|"
    for (k = 1; k <= nj; ++k) { head = head " " js[k] " jobs s |"; rule = rule "---:|" }
    for (k = 2; k <= nj; ++k) { head = head " " js[1] " / " js[k] " |"; rule = rule "---:|" }
    print head; print rule
    split("new replaced", kinds, " ")
    for (m = 1; m <= 2; ++m) {
      line = "| " kinds[m] " |"
      for (k = 1; k <= nj; ++k) {
        list = ""; for (r in rounds) list = list " " t[r, js[k], m]
        line = line " " sprintf("%.3f", median(list)) " |"
      }
      for (k = 2; k <= nj; ++k) {
        list = ""; for (r in rounds) list = list " " t[r, js[1], m] / t[r, js[k], m]
        line = line " " sprintf("%.2f", median(list)) " |"
      }
      print line
    }
  }' "$RAW"
