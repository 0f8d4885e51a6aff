#!/usr/bin/env bash
# Opens reports in a headless Chromium and checks the page it built: the page's own script ran
# and no script or element from the files did, every nonterminal's section holds its syntax
# diagram and its decision trees, a translated source's parse tree is there, and the browser
# logged no error.
# Writes a screenshot of each page into SHOTS. Skipped (77) without Chromium.
#   run_browser.sh PROGRAM SHOTS NAME LANGFILE SOURCE [NAME LANGFILE SOURCE]...
set -u
browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || { echo "chromium is not installed: skipped"; exit 77; }
program=$(realpath "$1")
shots=$2
shift 2
mkdir -p "$shots"
shots=$(realpath "$shots")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flags=(--headless --disable-gpu --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --enable-logging=stderr --v=0)
[ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
failed=0
fail() { echo "$name: $*"; failed=1; }
while [ $# -ge 3 ]; do
  name=$1 lang=$(realpath "$2") source=$(realpath "$3")
  shift 3
  page="$work/$name.html"
  (cd "$work" && "$program" "$lang" "$source" "$work/$name.out" --report="$page" >/dev/null 2>&1)
  [ -s "$page" ] || { fail "no report written"; continue; }
  profile=$(mktemp -d "$work/profile.XXXX")
  timeout 120 "$browser" "${flags[@]}" --user-data-dir="$profile" --dump-dom "file://$page" \
    >"$work/dom" 2>"$work/log" || fail "the browser failed: $(tail -3 "$work/log")"
  profile=$(mktemp -d "$work/profile.XXXX")
  timeout 120 "$browser" "${flags[@]}" --user-data-dir="$profile" --window-size=1000,1600 \
    --screenshot="$shots/$name.png" "file://$page" >/dev/null 2>>"$work/log" ||
    fail "no screenshot"
  grep -q '<body data-script="ran"' "$work/dom" || fail "the page's own script did not run"
  grep -q 'data-p=' "$work/dom" && fail "a script from the files ran"
  grep -q '<img' "$work/dom" && fail "an element from the files is in the page"
  [ "$(grep -o '<script' "$work/dom" | wc -l)" = 1 ] || fail "a script element from the files"
  if grep -E 'CONSOLE|Uncaught|Content Security Policy|Refused to' "$work/log"; then
    fail "the browser logged errors"
  fi
  # One article per nonterminal: each with a syntax diagram and a decision-tree part.
  awk -v name="$name" '
    BEGIN { RS = "<article"; bad = 0 }
    NR > 1 {
      n++
      if ($0 !~ /<svg class="rail"/) { print name ": section " n " has no syntax diagram"; bad = 1 }
      i = index($0, "<h4>Decision trees</h4>")
      rest = substr($0, i)
      if (i == 0 || (rest !~ /<svg/ && rest !~ /Nothing to decide/)) {
        print name ": section " n " has no decision trees"; bad = 1
      }
    }
    END { if (n == 0) { print name ": no sections"; bad = 1 } exit bad }' "$work/dom" || failed=1
  sections=$(grep -o '<article' "$work/dom" | wc -l)
  listed=$(grep -o '<li><a href="#n[0-9]*">' "$work/dom" | wc -l)
  [ "$sections" = "$listed" ] || fail "$sections sections for $listed nonterminals in the index"
  # A source that was translated: its parse tree is there.
  if grep -q 'target <code>[^<]*</code>: <span class="ok">OK' "$work/dom"; then
    grep -q '<details class="p"' "$work/dom" || fail "the run has no parse tree"
  fi
  echo "$name: $sections sections, screenshot $shots/$name.png"
done
exit $failed
