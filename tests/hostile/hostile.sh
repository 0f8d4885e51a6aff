#!/usr/bin/env bash
# End-to-end runs of the program on hostile inputs. Each case must end with the status it
# names (or success), and the memory cases print the peak resident memory of the run.
#
#   hostile.sh QUILLOP PEAK_RSS SOURCE_DIR CASE [ARG]
#
# Cases: capacities, long_lines, stream MEGABYTES, bytes, deep_nesting, deep_grammar,
# bad_targets, directories, same_files.
set -u
quillop=$(realpath "$1")
peak_rss=$(realpath "$2")
top=$(realpath "$3")
case_name=$4
arg=${5:-}
work=$(mktemp -d)
# Generators still waiting for a reader go with the script.
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
sums=$top/examples/sums.lng
sums_src=$top/examples/sums.src
sums_target='1 2 + 3 + '
failed=0
# Peak memory allowed for the runs whose memory must not follow a capacity or the source size.
limit_kb=65536
# Seconds a checked run may take before it counts as a hang (status 124).
run_limit=120

fail() {
  echo "FAIL: $*"
  failed=1
}

# check LABEL STATUS TARGET ARGS...: runs the program (stdout to run.stdout) and compares the
# exit status and, unless TARGET is '-', the content of target.out.
check() {
  local label=$1 want=$2 target=$3
  shift 3
  rm -f target.out
  timeout "$run_limit" "$quillop" "$@" >run.stdout 2>run.stderr
  local got=$?
  if [ "$got" != "$want" ]; then
    fail "$label: exit status $got, expected $want; last lines:"
    tail -n 4 run.stdout
    return
  fi
  if [ "$target" != - ] && [ "$(cat target.out 2>/dev/null)" != "$target" ]; then
    fail "$label: target '$(head -c 200 target.out 2>/dev/null)', expected '$target'"
    return
  fi
  echo "ok: $label (status $got)"
}

# report LABEL KB_FILE: states the peak memory and compares it with the limit.
report() {
  local kb
  kb=$(cat "$2")
  echo "peak memory of $1: $kb kB (limit $limit_kb kB)"
  [ "$kb" -le "$limit_kb" ] || fail "$1 needs $kb kB"
}

# The sums language with a file inserted after the header of a section.
sums_with() {  # section file
  sed "/^\[$1\]/r $2" "$sums"
}

# The lines a run prints for a phase that fails with the message.
outcome() { printf ' ... %s.\n\n\n' "$1"; }

case $case_name in
capacities)
  # Every table, and the stack, with a capacity of two billion and more: the run works with
  # memory for the entries it uses, or fails with 1. The sums language gains a keyword and a
  # stack; the statement language of the fuzz targets uses every table and the stack.
  sed 's/^Lookahead = 1$/Lookahead = 1\nKeywords = 1\nStackSize = 1/; s/^\[Symbols\]$/[Keywords]\nplus = plus\n[Symbols]/' \
    "$sums" >sums.lng
  cp "$top/fuzz/languages/statements.lng" statements.lng
  for name in sums statements; do
    src=$sums_src
    [ $name = sums ] || src=$top/fuzz/languages/$name.src
    "$quillop" $name.lng "$src" want.out >/dev/null || fail "$name does not run as it stands"
    for cap in 2000000000 2147483647; do
      sed -E "s/^(Terminals|Nonterminals|OutTerms|Actions|Keywords|Productions|Edges|Views|Nodes|SymbNodes|SemInsts|StackSize) = .*/\1 = $cap/" \
        $name.lng >cap.lng
      [ "$(grep -c "= $cap\$" cap.lng)" = 12 ] || fail "cap.lng does not set every capacity"
      for dump in "" -d; do
        label="$name with capacities $cap $dump"
        rm -f target.out
        "$peak_rss" kb "$quillop" $dump cap.lng "$src" target.out >run.stdout
        st=$?
        if [ $st = 0 ]; then
          cmp -s want.out target.out || fail "$label: wrong target"
          echo "ok: $label (status 0)"
        elif [ $st = 1 ]; then
          tail -n 3 run.stdout | grep -q 'Memory allocation error' || fail "$label: 1 without its message"
          echo "ok: $label (status 1, Memory allocation error)"
        else
          fail "$label: exit status $st"
        fi
        report "$label" kb
      done
    done
  done
  # With the address space limited to 1 GB no such table can be had: 1, not a crash. (A build
  # with the address sanitizer cannot start at all under that limit; it skips this.)
  (ulimit -v 1000000 && exec "$quillop" cap.lng "$sums_src" target.out) >run.stdout 2>run.stderr
  st=$?
  if grep -q Sanitizer run.stderr; then
    echo "skipped: 1 GB of address space (sanitizer build)"
  elif [ $st = 1 ] && [ "$(tail -n 3 run.stdout)" = "$(outcome 'Memory allocation error')" ]; then
    echo "ok: capacities $cap in 1 GB of address space (status 1)"
  else
    fail "capacities $cap in 1 GB of address space: exit status $st"
  fi
  ;;

long_lines)
  # Lines of a megabyte keep their first 303 characters.
  head -c 1048576 /dev/zero | tr '\0' a >big
  echo >>big
  a303=$(head -c 303 big)
  sums_with Terminals big >term.lng
  "$peak_rss" kb "$quillop" term.lng "$sums_src" target.out -llist.out >run.stdout
  st=$?
  [ $st = 0 ] && [ "$(cat target.out)" = "$sums_target" ] || fail "terminal line of 1 MB: status $st"
  [ "$(sed -n 18p list.out)" = "CFG: 18 '$a303'" ] || fail "listing of the long terminal line"
  report "a terminal line of 1 MB" kb
  echo "ok: terminal line of 1 MB (status $st)"

  { cat big; cat "$sums"; } >before.lng
  check "1 MB before the first header" 0 "$sums_target" before.lng "$sums_src" target.out -llist.out
  [ "$(sed -n 2p list.out)" = "*** Skipping config line: '$a303'" ] || fail "skip line of 1 MB"

  { printf '[Terminals'; cat big; } >hdr
  sums_with Language hdr >header.lng
  check "header line of 1 MB" 27 - header.lng "$sums_src" target.out

  { printf 'Name = '; cat big; } >name
  sed '/^SemInsts = 20$/r name' "$sums" >name.lng
  check "name value of 1 MB" 0 "$sums_target" -d name.lng "$sums_src" target.out
  grep -qx "Language name = '${a303:0:25}'" run.stdout || fail "long name not cut to 25"

  # "Expr ::= (num)" and 48 "(plus)" fill 302 characters: the cut leaves a lone "(".
  { printf 'Expr ::= (num)'; for i in $(seq 1 170000); do printf '(plus)'; done; echo; } >prod
  sums_with Productions prod >prod.lng
  check "production line of 1 MB" 41 - prod.lng "$sums_src" target.out

  { printf 'put "'; cat big; } >instr
  sums_with Instructions instr >instr.lng
  check "instruction line of 1 MB" 37 - instr.lng "$sums_src" target.out
  ;;

stream)
  # A source of ARG megabytes streamed through a FIFO: memory stays constant, the target is
  # checked by its checksum, streamed as well.
  mb=${arg:-100}
  line='+(1234567890123456789012345678901234567890)'
  lines=$((mb * 1000 * 1000 / (${#line} + 1)))
  value=-834729262  # the number above modulo 2^32, as a signed value
  mkfifo source.fifo target.fifo
  { printf '1\n'; yes "$line" | head -n "$lines"; } >source.fifo &
  cksum <target.fifo >target.sum &
  summer=$!
  start=$(date +%s)
  "$peak_rss" kb "$quillop" "$sums" source.fifo target.fifo | tail -c 200 >run.tail
  st=${PIPESTATUS[0]}
  # A run that never opened its target leaves the checksum waiting for a writer.
  [ "$st" = 0 ] || timeout 5 sh -c ': >target.fifo'
  wait "$summer"
  echo "streamed $mb MB of source in $(($(date +%s) - start)) s"
  [ "$st" = 0 ] || fail "stream: exit status $st; $(cat run.tail)"
  [ "$(tail -n 1 run.tail)" = " ... OK" ] || fail "stream: last line $(tail -n 1 run.tail)"
  want=$({ printf '1'; yes " $value +" | tr -d '\n' | head -c $((lines * (${#value} + 3))); printf ' '; } | cksum)
  [ "$(cat target.sum)" = "$want" ] || fail "stream: target checksum $(cat target.sum), expected $want"
  report "a source of $mb MB" kb
  ;;

bytes)
  # NUL bytes and bytes above 127 in the language file and in the source.
  sed 's/^rpar$/rpar\x00junk/' "$sums" >nul-name.lng
  check "NUL inside a terminal line" 0 "$sums_target" nul-name.lng "$sums_src" target.out
  # A NUL at the start of a line ends it there: the line is empty, so reading stops in
  # [Terminals] and the run finds no nonterminal table.
  sed 's/^rpar$/\x00rpar/' "$sums" >nul-line.lng
  check "NUL starting a line" 83 - nul-line.lng "$sums_src" target.out
  printf '\0\0\0' >nul-only.lng
  check "a language file of NUL bytes" 83 - nul-only.lng "$sums_src" target.out
  sed 's/^plus = +$/plus = \xc2\xb1/' "$sums" >utf8.lng
  printf '1\xc2\xb12\xc2\xb13' >utf8.src
  check "a symbol of two bytes above 127" 0 "$sums_target" utf8.lng utf8.src target.out
  sed 's/^plus = +$/plus = +\nplus = \xb1/' "$sums" >high.lng
  printf '1\xb12+3' >high.src
  check "symbols + and 0xb1 for one terminal" 0 "$sums_target" -d high.lng high.src target.out
  grep -qa "^ \`$(printf '\xb1')\`:plus(2)$" run.stdout || fail "0xb1 is not first in the symbol tree"
  sed 's/num/n\xfcm/g' "$sums" >high-names.lng
  check "names with a byte above 127" 0 "$sums_target" high-names.lng "$sums_src" target.out
  printf '1+\0002' >nul.src
  check "a NUL in the source" 55 '1 ' "$sums" nul.src target.out
  printf '1+\200' >high.src
  check "a byte above 127 in the source" 55 '1 ' "$sums" high.src target.out
  printf '1+2\026+3' >eoi.src
  check "byte 22 ends the source" 0 '1 2 + ' "$sums" eoi.src target.out
  printf '2j\261\000' >rest.src
  check "noise after a complete expression is left unread" 0 '2 ' "$sums" rest.src target.out
  head -c 100000 /dev/urandom | tr -d '\026' >noise.src
  "$quillop" "$sums" noise.src target.out >/dev/null
  st=$?
  # Mostly a lexical or syntax error; the sums language does not demand the end of the input,
  # so noise that starts with a number followed by an identifier is translated up to there (0).
  [ $st -eq 0 ] || { [ $st -ge 55 ] && [ $st -le 62 ]; } || fail "random source: exit status $st"
  echo "ok: random source (status $st)"
  ;;

deep_nesting)
  # A million parentheses deep: the parse stack lives on the heap.
  { head -c 1000000 /dev/zero | tr '\0' '('; printf 1; head -c 1000000 /dev/zero | tr '\0' ')'; } >deep.src
  "$peak_rss" kb "$quillop" "$sums" deep.src target.out >/dev/null
  st=$?
  [ $st = 0 ] && [ "$(cat target.out)" = '1 ' ] || fail "nested 1,000,000 deep: status $st"
  echo "ok: nested 1,000,000 deep (status $st), peak memory $(cat kb) kB"
  head -c 1000000 /dev/zero | tr '\0' '(' >open.src
  check "1,000,000 open parentheses" 59 '' "$sums" open.src target.out
  { head -c 1000000 /dev/zero | tr '\0' '('; printf 1; } >unclosed.src
  check "1,000,000 unclosed parentheses" 60 '1 ' "$sums" unclosed.src target.out
  ;;

deep_grammar)
  # A chain of 10,000 nonterminals, each beginning with the next: every analysis walk goes
  # down (and the follow walks back up) the whole chain, and so does the parse.
  n=10000
  {
    printf '[Language]\nStartingSymbol = N1\nIdName = id\nEofName = eoi\nLookahead = 2\n'
    printf 'AllAheads = yes\nTerminals = 3\nNonterminals = %d\nOutTerms = 1\n' $n
    printf 'Productions = %d\nEdges = %d\nViews = %d\nNodes = %d\n' $n $((4 * n)) $((8 * n)) $((8 * n))
    printf '[Terminals]\nid\neoi\n[Nonterminals]\n'
    seq -f 'N%g' 1 $n
    printf '[OutTerms]\ndone\n[Productions]\n'
    for i in $(seq 1 $((n - 1))); do echo "N$i ::= [N$((i + 1))]"; done
    echo "N$n ::= (id)<done>"
    printf '[OutShapes]\ndone = reached the bottom\n'
  } >chain.lng
  printf 'abc' >chain.src
  check "a chain of 10,000 nonterminals" 0 'reached the bottom' -d chain.lng chain.src target.out
  grep -qx 'Nonterminals: Last = 10000, Max = 10000' run.stdout || fail "chain: $(grep 'Nonterminals:' run.stdout)"

  # A chain of 1,000 nonterminals, each used at the end of both productions of the one before:
  # every follow tree holds two ends of one owner, which the walks must not follow twice each
  # (that doubles the work at every level).
  n=1000
  {
    printf '[Language]\nStartingSymbol = N1\nIdName = id\nEofName = eoi\nLookahead = 2\n'
    printf 'Terminals = 4\nKeywords = 2\nNonterminals = %d\nOutTerms = 1\n' $((n + 1))
    printf 'Productions = %d\nEdges = %d\nViews = %d\nNodes = %d\n' $((2 * n + 1)) $((16 * n)) $((16 * n)) $((16 * n))
    printf '[Terminals]\nid\nx\ny\neoi\n[Nonterminals]\n'
    seq -f 'N%g' 1 $((n + 1))
    printf '[OutTerms]\ndone\n[Productions]\n'
    for i in $(seq 1 $n); do echo "N$i ::= (x)[N$((i + 1))]"; echo "N$i ::= (y)[N$((i + 1))]"; done
    echo "N$((n + 1)) ::= (id)<done>"
    printf '[Keywords]\nx = x\ny = y\n[OutShapes]\ndone = done\n'
  } >twice.lng
  for i in $(seq 1 $((n / 2))); do printf 'x y '; done >twice.src
  echo z >>twice.src
  check "a chain of 1,000 follow trees with two ends each" 0 done twice.lng twice.src target.out
  ;;

bad_targets)
  intro='
Quillop v0.12: Language file = '"'$sums'"'

LangLearn:
 ... OK

Transduce:
'
  check "target in a missing folder" 6 - "$sums" "$sums_src" missing/target.out
  [ "$(cat run.stdout)" = "$intro$(outcome 'Cannot create file')" ] || fail "stdout for 6"
  mkdir folder
  check "target that is a folder" 6 - "$sums" "$sums_src" folder
  check "a full target" 5 - "$sums" "$sums_src" /dev/full
  [ "$(tail -n 3 run.stdout)" = "$(outcome 'File write error')" ] || fail "stdout for 5"
  # More than the target's buffer holds: the failure shows while writing.
  { printf 1; yes '+1' | head -n 100000; } >long.src
  check "a full target, long output" 5 - "$sums" long.src /dev/full
  # Standard output lost (a full disk, a closed descriptor, a reader gone): 5, target written.
  for lost in full closed pipe; do
    rm -f target.out
    case $lost in
    full) "$quillop" "$sums" long.src target.out >/dev/full 2>run.stderr ;;
    closed) "$quillop" "$sums" long.src target.out >&- 2>run.stderr ;;
    pipe) "$quillop" -d "$sums" long.src target.out 2>run.stderr | true ;;
    esac
    got=${PIPESTATUS[0]}
    [ "$got" = 5 ] || fail "standard output lost ($lost): exit status $got, expected 5"
    [ "$(head -c 10 target.out)" = "1 1 + 1 + " ] || fail "standard output lost ($lost): target"
  done
  ;;

directories)
  mkdir folder
  check "a language file that is a folder" 3 - -d folder "$sums_src" target.out
  [ "$(cat run.stdout)" = "
Quillop v0.12: Language file = 'folder'

LangLearn:
$(outcome 'Cannot open file')" ] || fail "stdout for a folder as language file"
  check "a missing language file" 3 - -d missing "$sums_src" target.out
  check "a source that is a folder" 3 - "$sums" folder target.out
  [ "$(tail -n 4 run.stdout)" = "Transduce:
$(outcome 'Cannot open file')" ] || fail "stdout for a folder as source"
  [ ! -e target.out ] || fail "a target was created for a folder as source"
  check "a missing source" 3 - "$sums" missing target.out
  # Standard input that is a folder: the read fails with 4 and standard error says why.
  "$quillop" --quiet "$sums" - target.out <folder >run.stdout 2>run.stderr
  st=$?
  [ $st = 4 ] || fail "standard input that is a folder: exit status $st, expected 4"
  [ "$(cat run.stderr)" = "-: error: File read error: the source could not be read: Is a directory" ] ||
    fail "standard input that is a folder: $(cat run.stderr)"
  # A folder in every other role: the status, and the line on standard error that says why.
  cp "$sums" lang.lng
  cp "$sums_src" src
  touch plain
  mkdir t.src
  while IFS='|' read -r want why args; do
    rm -rf out
    # shellcheck disable=SC2086
    "$quillop" --quiet $args >run.stdout 2>run.stderr
    st=$?
    [ $st = "$want" ] || fail "$args: exit status $st, expected $want"
    grep -qF -- "$why" run.stderr || fail "$args: no '$why' in: $(cat run.stderr)"
    [ ! -s run.stdout ] || fail "$args: standard output with --quiet"
  done <<'EOF_ROLES'
6|cannot create 'folder': Is a directory|lang.lng src folder
6|cannot create 'folder' for --trace: Is a directory|--trace=folder lang.lng src target.out
6|cannot create 'folder' for --dump: Is a directory|--dump=folder lang.lng src target.out
0|cannot create 'folder': Is a directory; no listing is written|-lfolder lang.lng src target.out
0|folder: the report could not be written: Cannot create file: cannot create 'folder': Is a directory|--report=folder lang.lng src target.out
0|folder: the graph could not be written: Cannot create file: cannot create 'folder': Is a directory|--graph=folder lang.lng src target.out
3|cannot open 'folder': it is a directory|--out-dir=out lang.lng folder
6|plain: cannot create the directory for --out-dir: Not a directory|--out-dir=plain lang.lng src
6|t.src: cannot create for --trace: Is a directory|--out-dir=out --trace=t lang.lng src
EOF_ROLES
  echo "ok: a folder in each role"
  ;;

same_files)
  # One file in two roles, by the same name, a hard link and a symbolic link: the language file
  # and the source keep every byte; a target that is one of them is refused with 6.
  cp "$sums" sums.lng
  cp "$sums_src" sums.src
  for how in name hard symbolic; do
    for pair in lang:src lang:target lang:listing src:target src:listing; do
      first=sums.${pair%%:*}
      [ "$first" = sums.lang ] && first=sums.lng
      other=$first
      rm -f other
      [ $how = hard ] && ln "$first" other && other=other
      [ $how = symbolic ] && ln -s "$first" other && other=other
      args=(sums.lng sums.src target.out)
      case ${pair#*:} in
      src) args[1]=$other ;;
      target) args[2]=$other ;;
      listing) args+=("-l$other") ;;
      esac
      want=0
      [ "${pair#*:}" = target ] && want=6
      [ $pair = lang:src ] && want=55
      check "$pair by $how" $want - "${args[@]}"
      cmp -s sums.lng "$sums" || fail "$pair by $how: the language file changed"
      cmp -s sums.src "$sums_src" || fail "$pair by $how: the source changed"
      cp "$sums" sums.lng
      cp "$sums_src" sums.src
    done
  done
  ;;

*)
  echo "unknown case $case_name"
  exit 2
  ;;
esac
exit $failed
