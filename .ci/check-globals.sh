#!/usr/bin/env bash
# Fails when the core library holds writable data outside the records a run is given: variables
# at namespace scope, static members or function-local statics. Everything a load or a
# translation changes lives in a Context, a Session, a Language or a Compilation, so that
# languages can be learnt and used on many threads at once.
#
#   .ci/check-globals.sh [path/to/libquillop.a]
#
# Writable data are the symbols of types B/b/D/d (nm) in .data, .bss and the thread-local
# sections. Tables of pointers that are constant but need relocation (message and section
# tables) land in .data.rel.ro, which is read-only once the program is loaded: they pass.
set -euo pipefail
lib=${1:-build/libquillop.a}
[ -f "$lib" ] || { echo "check-globals: no library at $lib (build first)" >&2; exit 2; }

# Symbols allowed to stay writable, as "object-file symbol" extended regular expressions.
# None today; an entry needs a comment saying why the data cannot live in a record.
allow=()

found=$(nm -C --defined-only --format=sysv "$lib" 2>/dev/null | awk -F'|' '
  /^Symbols from/ { obj = $0; sub(/.*\[/, "", obj); sub(/\].*/, "", obj); next }
  NF >= 7 {
    type = $3; gsub(/ /, "", type); section = $7; gsub(/ /, "", section)
    name = $1; sub(/ +$/, "", name)
    if (type ~ /^[BbDd]$/ && section !~ /^\.data\.rel\.ro/) print obj " " name
  }' | sort -u)

bad=()
while IFS= read -r line; do
  [ -n "$line" ] || continue
  ok=0
  for pattern in ${allow[@]+"${allow[@]}"}; do
    if [[ $line =~ $pattern ]]; then ok=1; break; fi
  done
  [ $ok -eq 1 ] || bad+=("$line")
done <<< "$found"

if [ ${#bad[@]} -gt 0 ]; then
  echo "check-globals: writable data in $lib (move it into a record that is passed, or make it const):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "check-globals: no writable data outside the allowed list in $lib"
