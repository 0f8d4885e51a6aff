#!/usr/bin/env bash
# The report and the graph of one language and source: with --report and --graph the program
# prints, writes and ends exactly as without them; the report is one HTML page; `dot` (when
# installed) renders the graph without a word on standard error.
#   run_report.sh PROGRAM LANGFILE SOURCE
set -u
program=$(realpath "$1")
lang=$(realpath "$2")
source=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
"$program" "$lang" "$source" plain.out >plain.stdout 2>plain.stderr
plain=$?
"$program" --report=page.html "$lang" "$source" pictured.out --graph=graph.dot \
  >pictured.stdout 2>pictured.stderr
pictured=$?
[ "$plain" = "$pictured" ] || { echo "exit status $pictured, without the options $plain"; failed=1; }
for f in stdout stderr; do
  if ! cmp -s "plain.$f" "pictured.$f"; then
    echo "--- $f differs with the options:"; diff "plain.$f" "pictured.$f" | head -20; failed=1
  fi
done
if [ -f plain.out ] && ! cmp -s plain.out pictured.out; then echo "the target differs"; failed=1; fi
if [ "$(head -c 15 page.html)" != "<!DOCTYPE html>" ]; then echo "no page written"; failed=1; fi
if ! grep -q '</html>' page.html; then echo "the page is not complete"; failed=1; fi
if [ -s graph.dot ] && command -v dot >/dev/null 2>&1; then
  if ! dot -Tsvg graph.dot -o graph.svg 2>dot.stderr || [ -s dot.stderr ]; then
    echo "--- dot does not render the graph cleanly:"; head -20 dot.stderr; failed=1
  fi
elif [ ! -s graph.dot ]; then
  grep -q "^graph.dot: the graph could not be written" pictured.stderr 2>/dev/null ||
    { echo "no graph written, and no word why"; failed=1; }
fi
exit $failed
