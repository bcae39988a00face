#!/usr/bin/env bash
# install_test.sh BUILD_DIR SOURCE_DIR CXX GENERATOR
# Installs the build into a new prefix and uses it as a newcomer would: the
# installed rdhtool (no RDHTOOL_LIBRARY, no library path) makes a key file,
# and the README's host program is built against the installed copy through
# pkg-config and through find_package(vmzimrdh); both builds sign with the
# key file, and their signatures are rdhtool's. The key file's passphrase
# has umlauts: the host must pass it as the tool does.
set -euo pipefail
build=$1 source=$2 cxx=$3 generator=$4

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log"; fail "cmake --install failed"; }

libdir=$(dirname "$(find "$prefix" -name 'libvmzimrdh.so.1' -print -quit)")
[ -n "$libdir" ] && [ "$libdir" != . ] || fail "no libvmzimrdh.so.1"
for file in bin/rdhtool include/vmzimrdh.h share/man/man1/rdhtool.1 share/doc/vmzimrdh/README.md \
            share/doc/vmzimrdh/tool.md share/doc/vmzimrdh/com.md share/doc/vmzimrdh/LICENSE \
            share/doc/vmzimrdh/THIRD-PARTY.txt; do
  [ -e "$prefix/$file" ] || fail "$file is not installed"
done
[ -f "$libdir/pkgconfig/vmzimrdh.pc" ] || fail "no pkg-config file"
[ -f "$libdir/cmake/vmzimrdh/vmzimrdhConfig.cmake" ] || fail "no CMake package"
soname=$(objdump -p "$libdir/libvmzimrdh.so.1" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = libvmzimrdh.so.1 ] || fail "SONAME is '$soname'"
[ -L "$libdir/libvmzimrdh.so" ] || fail "no development link libvmzimrdh.so"

# The manual page is well-formed and describes every command of the help.
groff -man -Tutf8 -ww -z "$prefix/share/man/man1/rdhtool.1" 2>"$scratch/groff.log"
[ ! -s "$scratch/groff.log" ] || { cat "$scratch/groff.log"; fail "groff warns about the manual page"; }
rdhtool=(env -u RDHTOOL_LIBRARY -u LD_LIBRARY_PATH "$prefix/bin/rdhtool")
commands=$("${rdhtool[@]}" help | awk '/^Commands:/ { on = 1; next } on && NF == 0 { exit } on { print $1 }')
[ -n "$commands" ] || fail "rdhtool help lists no commands"
for command in $commands; do
  grep -q "^\.SS \"$command\b" "$prefix/share/man/man1/rdhtool.1" || fail "the manual page lacks '$command'"
done

# The installed tool finds the installed library by itself.
printf 'Gr\303\274\303\237e\n' >"$scratch/pass"   # "Grüße" in UTF-8
"${rdhtool[@]}" create "$scratch/keys.rdh" --new-passphrase-file "$scratch/pass" >/dev/null
"${rdhtool[@]}" activate "$scratch/keys.rdh" 129 --no-backup --passphrase-file "$scratch/pass" >/dev/null
digest=0123456789ABCDEF0123456789ABCDEF01234567
expected=$("${rdhtool[@]}" sign "$scratch/keys.rdh" $digest --passphrase-file "$scratch/pass")

example=$source/tests/com_host/readme_example.cpp
# pkg-config
export PKG_CONFIG_PATH=$libdir/pkgconfig
component=$(pkg-config --variable=component vmzimrdh)
[ "$(realpath "$component")" = "$(realpath "$libdir/libvmzimrdh.so.1")" ] || fail "pkg-config names $component"
# shellcheck disable=SC2046
"$cxx" -std=c++17 -Wall -Werror $(pkg-config --cflags vmzimrdh) "$example" -o "$scratch/example-pc" \
  $(pkg-config --libs vmzimrdh)
# find_package
mkdir "$scratch/host"
cp "$example" "$scratch/host/example.cpp"
cat >"$scratch/host/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(host LANGUAGES CXX)
find_package(vmzimrdh 1 REQUIRED)
add_executable(example example.cpp)
target_compile_features(example PRIVATE cxx_std_17)
target_link_libraries(example PRIVATE vmzimrdh::vmzimrdh)
file(WRITE ${CMAKE_BINARY_DIR}/component.txt "${VMZIMRDH_LIBRARY}")
CMAKE
cmake -S "$scratch/host" -B "$scratch/host/build" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" >"$scratch/host.log" || { cat "$scratch/host.log"; fail "find_package failed"; }
cmake --build "$scratch/host/build" >>"$scratch/host.log" || { cat "$scratch/host.log"; fail "the CMake host does not build"; }
[ "$(cat "$scratch/host/build/component.txt")" = "$(realpath "$libdir")/libvmzimrdh.so.1" ] ||
  [ "$(realpath "$(cat "$scratch/host/build/component.txt")")" = "$(realpath "$libdir/libvmzimrdh.so.1")" ] ||
  fail "VMZIMRDH_LIBRARY is $(cat "$scratch/host/build/component.txt")"

for host in "$scratch/example-pc" "$scratch/host/build/example"; do
  signature=$("$host" "$component" "$scratch/keys.rdh" $digest <"$scratch/pass") || fail "$host failed"
  [ "$signature" = "$expected" ] || fail "$host signed '$signature', rdhtool '$expected'"
done
echo "install test: passed"
