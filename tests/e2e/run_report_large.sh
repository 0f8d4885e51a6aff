#!/usr/bin/env bash
# Reports of large inputs are made quickly and state what they leave out: a grammar of 4,000
# nonterminals, and a source of 10 MB.
#   run_report_large.sh PROGRAM SUMS_LANGFILE
set -u
program=$(realpath "$1")
sums=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
limit=30  # seconds for each report, sanitizer builds included
awk -v n=4000 'BEGIN {
  print "[Language]"; print "Name = Wide"; print "StartingSymbol = N1"; print "EofName = eoi"
  print "Lookahead = 2"; print "Terminals = 10"; print "Nonterminals = " n
  print "Productions = " 3 * n; print "Edges = " 20 * n; print "Views = " 40 * n
  print "Nodes = " 20 * n
  print "[Terminals]"; print "a"; print "b"; print "c"; print "d"; print "eoi"
  print "[Nonterminals]"; for (i = 1; i <= n; i++) print "N" i
  print "[Productions]"
  for (i = 1; i < n; i++) {
    print "N" i " ::= (a)[N" i + 1 "](b)"; print "N" i " ::= (a)(c)"; print "N" i " ::= (d)"
  }
  print "N" n " ::= (d)"
  print "[Symbols]"; print "a = a"; print "b = b"; print "c = c"; print "d = d" }' >wide.lng
printf 'a a d b b' >wide.src
awk 'BEGIN { s = "1"; for (i = 0; i < 19; i++) s = s "+" i % 10; line = s "+";
  for (i = 0; i < 262144; i++) printf "%s", line; printf "1" }' >big.src
check() {  # name page expected-text...
  local name=$1 page=$2
  shift 2
  for text in "$@"; do
    grep -qF "$text" "$page" || { echo "$name: the page does not say: $text"; failed=1; }
  done
}
start=$(date +%s)
"$program" wide.lng wide.src wide.out --report=wide.html >/dev/null 2>&1
took=$(($(date +%s) - start))
echo "4,000 nonterminals: $took s, $(wc -c <wide.html) bytes"
[ "$took" -le "$limit" ] || { echo "the report of 4,000 nonterminals took $took s"; failed=1; }
check wide wide.html "Left out: the sections of nonterminals 501 to 4000" "N4000 ::= (d)"
start=$(date +%s)
"$program" "$sums" big.src big.out --report=big.html >/dev/null 2>&1
took=$(($(date +%s) - start))
echo "$(wc -c <big.src)-byte source: $took s, $(wc -c <big.html) bytes"
[ "$took" -le "$limit" ] || { echo "the report of a 10 MB source took $took s"; failed=1; }
check big big.html "the first 65536 of $(wc -c <big.out) bytes; the rest is left out"
exit $failed
