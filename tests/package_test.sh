#!/usr/bin/env bash
# Installs into a temporary prefix, builds the Debian package, inspects it,
# installs it into a throwaway root and runs mbrlist from there.
set -euo pipefail
build_dir=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
expected_bytes=960

check_listing() {
  local output
  output=$(MBR_DISK="$source_dir/sample/disk.img" "$1" | wc -c)
  [ "$output" -eq "$expected_bytes" ] || { echo "$1 printed $output bytes"; exit 1; }
}

echo "-- cmake --install"
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
for file in bin/mbrlist bin/mbrinval bin/mbrvalid \
            share/man/man8/mbrlist.8 share/man/man8/mbrinval.8 share/man/man8/mbrvalid.8 \
            share/doc/mbrtools/README.md share/doc/mbrtools/dos/MBRLIST.COM \
            share/doc/mbrtools/dos/MBRINVAL.COM share/doc/mbrtools/dos/MBRVALID.COM; do
  [ -f "$work/prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
check_listing "$work/prefix/bin/mbrlist"

echo "-- cpack -G DEB"
(cd "$work" && cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/*.deb)
info=$(dpkg-deb --info "$deb")
arch=$(dpkg --print-architecture)
for field in "Package: mbrtools" "Version: 1.0.0" "Architecture: $arch" "Section: admin" \
             "Depends: libc6" "Description: list, invalidate and restore"; do
  grep -q "$field" <<<"$info" || { echo "missing in the package: $field"; echo "$info"; exit 1; }
done
contents=$(dpkg-deb --contents "$deb")
for file in ./usr/bin/mbrlist ./usr/share/man/man8/mbrinval.8 ./usr/share/doc/mbrtools/dos/MBRVALID.COM; do
  grep -q " $file\$" <<<"$contents" || { echo "not in the package: $file"; exit 1; }
done
if grep -qE 'tests|fault_inject|gtest' <<<"$contents"; then
  echo "test files in the package"; exit 1
fi

echo "-- dpkg --root"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >/dev/null
dpkg --root="$root" -s mbrtools | grep -q '^Status: install ok installed'
check_listing "$root/usr/bin/mbrlist"
echo "package test passed"
