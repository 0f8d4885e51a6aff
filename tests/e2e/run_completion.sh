#!/usr/bin/env bash
# Checks the bash completion against the built program: every long option of --help is
# offered, a prefix narrows to its option, values complete as files or directories, and after
# a lone -- only names are offered.
set -u
program=$(realpath "$1")
# shellcheck source=/dev/null
source "$2"
complete_words() {
  COMP_WORDS=("$program" "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _quillop
  printf '%s\n' "${COMPREPLY[@]}"
}
failed=0
want() {  # label expected actual
  if [ "$2" != "$3" ]; then
    echo "$1: expected [$2], got [$3]"
    failed=1
  fi
}
options=$("$program" --help | sed -n 's/^  \(--[a-z][a-z-]*\)\(=\)\{0,1\}.*/\1\2/p')
want "all options" "$options" "$(complete_words --)"
want "a prefix" "--trace=" "$(complete_words --tr)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/outputs"
touch "$work/one.lng"
want "a directory for --out-dir" "$work/outputs" "$(complete_words "--out-dir=$work/ou")"
want "a file for --dump" "$work/one.lng" "$(complete_words "--dump=$work/on")"
want "names after --" "" "$(complete_words -- --he)"
exit $failed
