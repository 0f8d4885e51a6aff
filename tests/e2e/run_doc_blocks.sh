#!/usr/bin/env bash
# Loads every language file shown in a guide (the ```lng blocks of a Markdown file) and requires
# each to be learnt: the LangLearn phase must end with " ... OK".
set -u
program=$(realpath "$1")
guide=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk -v dir="$work" '
  /^```lng$/ { n++; file = sprintf("%s/block%02d.lng", dir, n); inside = 1; next }
  /^```$/ && inside { inside = 0; close(file); next }
  inside { print > file }
' "$guide"
count=0
failed=0
for block in "$work"/block*.lng; do
  [ -e "$block" ] || break
  count=$((count + 1))
  out=$("$program" "$block" "$work/no-source" "$work/target" 2>/dev/null)
  if [[ "$out" != *$'\nLangLearn:\n ... OK\n'* ]]; then
    echo "$(basename "$block") of $(basename "$guide") does not load:"
    echo "$out" | head -8
    failed=1
  fi
done
if [ "$count" -eq 0 ]; then
  echo "no lng blocks found in $guide"
  exit 1
fi
exit $failed
