#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each one for a given time on a seed corpus made
# from the examples, the end-to-end cases, fuzz/languages and the saved regression inputs.
# Fails when any target finds a crash, a sanitizer report, a leak, a timeout or an OOM.
#
#   fuzz/run.sh [SECONDS [WORKERS [TARGET...]]]
#
# SECONDS per target (default 60); WORKERS > 1 runs libFuzzer's fork mode on that many cores,
# which goes on after a finding and collects them all. Targets: langfile run transduce.
# QUILLOP_FUZZ_BUILD names the build folder (default build-fuzz); the growing corpus is kept
# there, so later runs start from what earlier ones found. Findings land in
# BUILD/fuzz-work/findings/TARGET/; a fault once fixed keeps its input in fuzz/regressions/TARGET/.
#
# No input may crash the program whatever the limits, so the fuzzers run with a low stack
# (QUILLOP_FUZZ_STACK_KB, default 1024). An address-space limit cannot hold an instrumented
# build (its shadow memory is reserved up front), so when QUILLOP_FUZZ_REPLAY names a build
# folder of the plain program, every input of the corpus is replayed afterwards through its
# tests/hostile/fuzz_replay_TARGET under `ulimit -s` QUILLOP_REPLAY_STACK_KB (default 256) and
# `ulimit -v` QUILLOP_REPLAY_AS_KB (default 100000); a crash there is a finding too.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
workers=${2:-1}
if [ $# -gt 2 ]; then targets=("${@:3}"); else targets=(langfile run transduce); fi
build=${QUILLOP_FUZZ_BUILD:-build-fuzz}
stack_kb=${QUILLOP_FUZZ_STACK_KB:-1024}
replay=${QUILLOP_FUZZ_REPLAY:-}
replay_stack_kb=${QUILLOP_REPLAY_STACK_KB:-256}
replay_as_kb=${QUILLOP_REPLAY_AS_KB:-100000}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DQUILLOP_FUZZ=ON -DQUILLOP_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

work="$build/fuzz-work"
# Language files and their sources: NAME.lng with NAME.src, or a case folder's lang.lng with
# source.src.
pairs() {
  local lng src
  for lng in examples/*.lng fuzz/languages/*.lng; do
    [ -f "$lng" ] || continue
    src="${lng%.lng}.src"
    printf '%s\t%s\n' "$lng" "$([ -f "$src" ] && echo "$src")"
  done
  for lng in tests/e2e/cases/*/lang.lng; do
    [ -f "$lng" ] || continue
    src="$(dirname "$lng")/source.src"
    printf '%s\t%s\n' "$lng" "$([ -f "$src" ] && echo "$src")"
  done
}
make_seeds() {  # target folder
  rm -rf "$2"
  mkdir -p "$2"
  local n=0 lng src sel
  while IFS=$'\t' read -r lng src; do
    n=$((n + 1))
    case $1 in
      langfile) cp "$lng" "$2/$n" ;;
      run) { cat "$lng"; printf '\0'; [ -z "$src" ] || cat "$src"; } >"$2/$n" ;;
      transduce)
        [ -n "$src" ] || continue
        for sel in 0 1 2; do { printf "\\$sel"; cat "$src"; } >"$2/$n.$sel"; done ;;
    esac
  done < <(pairs)
}

failed=0
for t in "${targets[@]}"; do
  seeds="$work/seeds/$t"
  corpus="$work/corpus/$t"
  findings="$work/findings/$t"
  log="$work/$t.log"
  make_seeds "$t" "$seeds"
  mkdir -p "$corpus" "$findings" "fuzz/regressions/$t"
  rm -f "$findings"/*
  options=(-dict=fuzz/quillop.dict -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048
           -max_len=8192 -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$findings/")
  if [ "$workers" -gt 1 ]; then
    options+=(-fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  fi
  echo "+ fuzz_$t for ${seconds}s on $workers worker(s)"
  status=0
  (ulimit -s "$stack_kb" && exec "$build/fuzz/fuzz_$t" "${options[@]}" "$corpus" "$seeds" \
    "fuzz/regressions/$t") >"$log" 2>&1 || status=$?
  runs=$(grep -Eo '^(Done [0-9]+ runs|#[0-9]+)' "$log" | tail -n 1 | grep -Eo '[0-9]+' || true)
  echo "  executions: ${runs:-?}, corpus: $(ls "$corpus" | wc -l) inputs, log: $log"
  found=$(ls "$findings" | wc -l)
  if [ "$status" -ne 0 ] || [ "$found" -gt 0 ]; then
    echo "  FINDINGS (exit status $status):"
    ls "$findings" | sed 's/^/    /'
    grep -E 'ERROR|SUMMARY|Test unit written|deadly signal' "$log" | sort | uniq -c | head -n 20 || true
    failed=1
  fi
  if [ -n "$replay" ]; then
    echo "  replay under ulimit -s $replay_stack_kb -v $replay_as_kb"
    if ! (ulimit -s "$replay_stack_kb" -v "$replay_as_kb" &&
      exec "$replay/tests/hostile/fuzz_replay_$t" "$corpus" "$seeds" "fuzz/regressions/$t") \
      >"$work/$t.replay.log" 2>&1; then
      echo "  REPLAY FAILED under the limits; last lines of $work/$t.replay.log:"
      tail -n 5 "$work/$t.replay.log" | sed 's/^/    /'
      failed=1
    fi
  fi
done
exit $failed
