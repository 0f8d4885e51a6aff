#!/usr/bin/env bash
# Runs one end-to-end case folder against the built program and compares what it produced.
#
# A case folder holds the inputs (any files) and the expectations:
#   cmd      the arguments, split by the shell (default: lang.lng source.src target.out)
#   stdout   the exact standard output
#   status   the exit status (default 0)
#   target   the exact content of target.out, when present
#   listing  the exact content of list.out, when present
#   stderr   the exact standard error, when present
set -u
program=$(realpath "$1")
case_dir=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$case_dir"/. "$work"/
cd "$work" || exit 1
args="lang.lng source.src target.out"
[ -f cmd ] && args=$(cat cmd)
# Split on blanks only: no file name patterns, so arguments such as /? reach the program as typed.
set -f
# shellcheck disable=SC2086
"$program" $args >actual.stdout 2>actual.stderr
status=$?
set +f
want_status=0
[ -f status ] && want_status=$(cat status)
failed=0
if [ "$status" != "$want_status" ]; then
  echo "exit status $status, expected $want_status"
  failed=1
fi
compare() {  # expected-file actual-file label
  if ! cmp -s "$1" "$2"; then
    echo "--- $3 differs (expected vs actual):"
    diff <(od -c "$1") <(od -c "$2") | head -40
    failed=1
  fi
}
compare stdout actual.stdout stdout
[ -f target ] && { [ -f target.out ] || : >target.out; compare target target.out target; }
[ -f listing ] && { [ -f list.out ] || : >list.out; compare listing list.out listing; }
[ -f stderr ] && compare stderr actual.stderr stderr
exit $failed
