#!/usr/bin/env bash
# Installs the build in BUILD to a temporary prefix, builds this consumer project against it with
# CMake and with pkg-config, runs what was built, and runs the Python example.
#   examples/embed/check.sh BUILD
set -euo pipefail
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
lang="$root/examples/sums.lng"
want=$'1 2 + 3 + \n4 5 + '

expect() {  # label command...
  local label=$1
  shift
  local got
  got=$("$@")
  if [ "$got" != "$want" ]; then
    echo "$label: got '$got', expected '$want'"
    exit 1
  fi
  echo "$label: ok"
}

# CMake: find_package(Quillop CONFIG REQUIRED), the shared and the static library.
cmake -S "$here" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
expect "cmake, C++, shared" "$work/cmake/embed" "$lang" "1+2+3" "4+5"
expect "cmake, C, static" "$work/cmake/embed_c" "$lang" "1+2+3" "4+5"

# pkg-config, with the library found at run time through its rpath.
PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name quillop.pc)")
export PKG_CONFIG_PATH
libdir=$(pkg-config --variable=libdir quillop)
c++ -std=c++20 "$here/main.cpp" -o "$work/embed_pc" $(pkg-config --cflags --libs quillop) \
  -Wl,-rpath,"$libdir"
cc "$here/main.c" -o "$work/embed_c_pc" $(pkg-config --cflags --libs quillop) -Wl,-rpath,"$libdir"
expect "pkg-config, C++" "$work/embed_pc" "$lang" "1+2+3" "4+5"
expect "pkg-config, C" "$work/embed_c_pc" "$lang" "1+2+3" "4+5"

# Python, through ctypes, against the installed shared library.
QUILLOP_LIBRARY="$libdir/libquillop.so" python3 "$root/bindings/python/example.py" "$lang" \
  >"$work/py.out"
printf '%s\n' "1 2 + 3 + " | cmp -s - "$work/py.out" || { echo "python example:"; cat "$work/py.out"; exit 1; }
echo "python example: ok"
