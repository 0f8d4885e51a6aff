#!/usr/bin/env bash
# Runs the examples (and the languages of the fuzz targets) under memcheck, with the dump and a
# listing, plus a few runs that fail half way; any memory error or leak fails the test. The runs
# go side by side, since memcheck is slow to start each one.
#
#   valgrind.sh VALGRIND QUILLOP SOURCE_DIR
set -u
valgrind=$1
quillop=$2
top=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=0

# run WANT_STATUS ARGS...: starts the memcheck of one run in the background.
run() {
  runs=$((runs + 1))
  local dir=$work/$runs
  mkdir "$dir"
  printf '%s\n' "$@" >"$dir/args"
  echo "$1" >"$dir/want"
  shift
  (
    cd "$dir" || exit 1
    "$valgrind" --error-exitcode=1 --leak-check=full -q --log-file=vg.log "$quillop" "$@" \
      >stdout 2>stderr
    echo $? >got
  ) &
}

for lng in "$top"/examples/*.lng "$top"/fuzz/languages/*.lng; do
  src=${lng%.lng}.src
  [ -f "$src" ] || continue
  run 0 -d "$lng" "$src" target -llisting
done
sums=$top/examples/sums.lng
printf '1+(2' >"$work/unclosed.src"
run 60 -d "$sums" "$work/unclosed.src" target
printf '1+2' >"$work/short.src"
run 5 "$sums" "$work/short.src" /dev/full
sed 's/^Term ::= (num){wnum}$/Term ::= (num){wnum}\nTerm ::= (num)/' "$sums" >"$work/conflict.lng"
run 52 -d "$work/conflict.lng" "$work/short.src" target
wait

failed=0
for i in $(seq 1 $runs); do
  dir=$work/$i
  args=$(tail -n +2 "$dir/args" | tr '\n' ' ')
  if [ "$(cat "$dir/got")" != "$(cat "$dir/want")" ] || [ -s "$dir/vg.log" ]; then
    echo "FAIL: quillop $args gave $(cat "$dir/got"), expected $(cat "$dir/want")"
    cat "$dir/vg.log"
    failed=1
  else
    echo "ok: quillop $args($(cat "$dir/got"))"
  fi
done
exit $failed
