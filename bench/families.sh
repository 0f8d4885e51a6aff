#!/usr/bin/env bash
# Times the learning of the grammar families of bench/gen/families.py at three sizes each:
# the seconds of reading the language file and of the analysis (bench_learn, one run; "-" when
# the learning fails, as it does on purpose for chain, views and nullable), and the seconds,
# peak memory (kB) and exit status of a whole run of the program. A run that takes longer than
# the limit shows "over LIMIT".
#
#   bench/families.sh BUILD_DIR [LIMIT_SECONDS] [FAMILY...]
#
# BUILD_DIR must hold quillop and bench/bench_learn (configure with -DQUILLOP_BENCH=ON).
set -u
build=$(realpath "$1")
limit=${2:-60}
shift $(($# < 2 ? $# : 2))
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
declare -A sizes=(
  [terms]="10000 50000 200000" [nonts]="10000 50000 200000" [fanin]="5000 20000 50000"
  [units]="5000 20000 50000" [rightrec]="5000 20000 50000" [optional]="100 1000 2000"
  [diamonds]="40 100 140" [nullable]="16 18 20" [chain]="10000 100000 1000000"
  [views]="100000 1000000 5000000"
)
families=("$@")
[ ${#families[@]} -gt 0 ] || families=(terms nonts fanin units rightrec optional diamonds nullable chain views)
printf 'x' >"$work/s.src"
printf '%-9s %8s %9s %10s %9s %9s %7s\n' family size read_s analysis_s run_s peak_kB status
for f in "${families[@]}"; do
  for n in ${sizes[$f]}; do
    lng=$work/$f-$n.lng
    if [ "$f" = views ]; then
      python3 "$here/gen/families.py" views 100 "$lng" 5 "$n"
    else
      python3 "$here/gen/families.py" "$f" "$n" "$lng"
    fi
    read -r rd an _ < <(timeout "$limit" "$build/bench/bench_learn" "$lng" 1 2>/dev/null)
    [ -n "${an:-}" ] || { rd=-; an=-; }
    { /usr/bin/time -f '%e %M' -o "$work/time" timeout "$limit" "$build/quillop" "$lng" \
      "$work/s.src" "$work/t.out" >/dev/null 2>&1; } 2>/dev/null
    status=$?
    read -r total peak < <(grep -v '^Command' "$work/time") || { total=-; peak=-; }
    [ "$status" != 124 ] || total="over $limit"
    printf '%-9s %8s %9s %10s %9s %9s %7s\n' "$f" "$n" "$rd" "$an" "$total" "$peak" "$status"
  done
done
