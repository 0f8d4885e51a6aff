#!/usr/bin/env bash
# Runs one example: examples/NAME.lng on examples/NAME.src must exit 0 and give examples/NAME.expected.
set -u
program=$(realpath "$1")
examples=$(realpath "$2")
name=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$program" "$examples/$name.lng" "$examples/$name.src" "$work/target" >"$work/stdout"
status=$?
if [ "$status" != 0 ]; then
  echo "exit status $status"
  cat "$work/stdout"
  exit 1
fi
if ! cmp -s "$examples/$name.expected" "$work/target"; then
  echo "target differs from $name.expected:"
  diff "$examples/$name.expected" "$work/target" | head -40
  exit 1
fi
