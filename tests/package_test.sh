#!/usr/bin/env bash
# Installs with cmake into a temporary prefix; builds the Debian package from a
# copy of the source tree, checks it with lintian (no error, no warning),
# installs it into a throwaway root and runs mbrlist from there.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build_dir=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sample=$source_dir/sample/disk.img

check_listing() {
  local bytes
  bytes=$("$1" --raw "$sample" | wc -c)
  [ "$bytes" -eq 960 ] || { echo "$1 printed $bytes bytes"; exit 1; }
}

echo "-- cmake --install"
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
for file in sbin/mbrlist sbin/mbrinval sbin/mbrvalid sbin/mbrtrace \
            share/man/man8/mbrlist.8 share/man/man8/mbrinval.8 share/man/man8/mbrvalid.8 \
            share/man/man8/mbrtrace.8 \
            share/doc/mbrtools/README.md share/doc/mbrtools/docs/boot-code-trace.md \
            share/mbrtools/dos/MBRLIST.COM \
            share/mbrtools/dos/MBRINVAL.COM share/mbrtools/dos/MBRVALID.COM \
            share/bash-completion/completions/mbrlist share/bash-completion/completions/mbrinval \
            share/bash-completion/completions/mbrvalid; do
  [ -f "$work/prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
check_listing "$work/prefix/sbin/mbrlist"

echo "-- dpkg-buildpackage in a copy of the source"
copy=$work/source/mbrtools-1.0.0
mkdir -p "$copy"
tar -C "$source_dir" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$copy" -xf -
(cd "$copy" && dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1) ||
  { tail -n 40 "$work/build.log"; exit 1; }
deb=$work/source/mbrtools_1.0.0_$(dpkg --print-architecture).deb

echo "-- lintian"
lintian --pedantic -I --fail-on error,warning "$deb" 2>/dev/null ||
  { echo "lintian found errors or warnings"; lintian --pedantic -I "$deb"; exit 1; }
lintian --pedantic -I "$deb" 2>/dev/null

contents=$(dpkg-deb --contents "$deb")
for file in ./usr/sbin/mbrlist ./usr/sbin/mbrinval ./usr/sbin/mbrvalid ./usr/sbin/mbrtrace \
            ./usr/share/man/man8/mbrinval.8.gz ./usr/share/doc/mbrtools/copyright \
            ./usr/share/mbrtools/dos/MBRVALID.COM ./usr/share/bash-completion/completions/mbrlist \
            "./usr/share/bash-completion/completions/mbrinval -> mbrlist"; do
  grep -q " $file\$" <<<"$contents" || { echo "not in the package: $file"; exit 1; }
done
dpkg-deb --field "$deb" Depends | grep -q 'libunicorn2' ||
  { echo "the package does not depend on the emulator library"; exit 1; }
if grep -qE 'tests|fault_inject|gtest|\.a$' <<<"$contents"; then
  echo "test files in the package"; exit 1
fi
# The package build's hardening flags must not reach the DOS programs.
dpkg-deb -x "$deb" "$work/unpacked"
for com in MBRLIST MBRINVAL MBRVALID; do
  cmp "$work/unpacked/usr/share/mbrtools/dos/$com.COM" "$build_dir/dos/$com.COM" ||
    { echo "$com.COM differs from the one of the plain build"; exit 1; }
done

echo "-- dpkg --root"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >/dev/null
dpkg --root="$root" -s mbrtools | grep -q '^Status: install ok installed'
check_listing "$root/usr/sbin/mbrlist"
"$root/usr/sbin/mbrlist" "$sample" | grep -q BIGDOS
echo "package test passed"
