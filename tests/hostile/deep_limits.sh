#!/usr/bin/env bash
# A loop of nonterminals as long as a big grammar can make it (A1 ::= [A2](x) ... An ::= [A1](y),
# rejected with 51 once the analysis has walked all of it), learnt under a small address space
# and a small stack. Whatever the limits, a run ends with 51 as without them, or with 1 "Memory
# allocation error" and a diagnostic on standard error; never with a signal.
#
#   deep_limits.sh QUILLOP
set -u
quillop=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
printf 'x' >loop.src

# loop N: writes loop.lng, a loop of N nonterminals with tables just large enough.
loop() {
  local n=$1
  {
    printf '[Language]\nStartingSymbol = A1\nEofName = eoi\nLookahead = 1\nTerminals = 3\n'
    printf 'Nonterminals = %d\nProductions = %d\nEdges = %d\nViews = 16\nNodes = 16\n' \
      "$n" "$n" $((5 * n))
    printf '[Terminals]\nx\ny\neoi\n[Nonterminals]\n'
    seq -f 'A%.0f' 1 "$n"
    printf '[Productions]\n'
    seq 1 $((n - 1)) | awk '{ printf "A%d ::= [A%d](x)\n", $1, $1 + 1 }'
    printf 'A%d ::= [A1](y)\n[OutShapes]\n' "$n"
  } >loop.lng
}

# run LABEL VMEM_KB STACK_KB: learns loop.lng under the limits ('-' for none).
run() {
  local label=$1 vmem=$2 stack=$3
  (
    [ "$vmem" = - ] || ulimit -v "$vmem"
    [ "$stack" = - ] || ulimit -s "$stack"
    exec timeout 120 "$quillop" loop.lng loop.src target.out
  ) >run.stdout 2>run.stderr
  local got=$?
  case $got in
  51) echo "ok: $label (status 51)" ;;
  1)
    if grep -q 'Memory allocation error' run.stdout && grep -q 'Memory allocation error' run.stderr; then
      echo "ok: $label (status 1: $(head -n 1 run.stderr | cut -c 1-160))"
    else
      echo "FAIL: $label: status 1 without its message on both outputs"
      failed=1
    fi
    ;;
  *)
    echo "FAIL: $label: status $got"
    tail -n 3 run.stderr
    failed=1
    ;;
  esac
}

loop 100000
run "100,000 without limits" - -
grep -q 'Grammar is not kind for any lookahead' run.stdout || { echo "FAIL: no 51 without limits"; failed=1; }
for limits in "100000 -" "50000 256" "400000 256" "800000 64" "- 64"; do
  # shellcheck disable=SC2086
  run "100,000 under ulimit -v/-s $limits" $limits
done
loop 1000000
for limits in "400000 256" "1200000 256" "2000000 64"; do
  # shellcheck disable=SC2086
  run "1,000,000 under ulimit -v/-s $limits" $limits
done
exit $failed
