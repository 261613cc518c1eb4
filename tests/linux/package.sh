#!/usr/bin/env bash
# The Debian package, unpacked into a scratch root as dpkg would install it:
# its fields (the dependencies dpkg-shlibdeps found among them), every file
# a desktop, man and bash look for, the programs' libraries all found on
# this system, the installed qov naming the package's version; then lintian
# (no error or warning) and AppStream's check of the installed tree.
# With PATCHER (the Windows build's qov-patcher.exe), the package must carry
# that very stub in /usr/lib/qov/, where qov looks for it.
# Usage: tests/linux/package.sh PACKAGE.deb [PATCHER]
set -euo pipefail
deb=$(realpath "$1")
patcher=${2:-}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "package: $*" >&2; exit 1; }

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = qov-unpacker ] || fail "package named $(field Package)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture $(field Architecture)"
version=$(field Version)
[ "$(basename "$deb")" = "qov-unpacker_${version}_$(field Architecture).deb" ] || fail "file named $(basename "$deb")"
depends=$(field Depends)
names=$(sed 's/ ([^)]*)//g; s/, */\n/g; s/ *| */\n/g' <<< "$depends")
for library in libc6 libstdc++6 libqt6widgets6 libpng16-16; do
  grep -qxF "$library" <<< "$names" || fail "Depends lacks $library: $depends"
done

dpkg-deb --extract "$deb" "$root"
share=usr/share
for f in usr/bin/qov usr/bin/qov-unpacker \
         $share/applications/qov-unpacker.desktop \
         $share/mime/packages/qov-unpacker.xml \
         $share/icons/hicolor/scalable/apps/qov-unpacker.svg \
         $share/metainfo/io.github.qovunpacker.unpacker.metainfo.xml \
         $share/man/man1/qov.1.gz $share/man/man1/qov-unpacker.1.gz \
         $share/bash-completion/completions/qov \
         $share/doc/qov-unpacker/copyright $share/doc/qov-unpacker/changelog.gz; do
  [ -f "$root/$f" ] || fail "not in the package: $f"
done
if [ -n "$patcher" ]; then
  cmp -s "$root/usr/lib/qov/qov-patcher.exe" "$patcher" || fail "the package does not carry $patcher in /usr/lib/qov/"
fi
# Nothing but /usr, as a package of the system.
outside=$(dpkg-deb --contents "$deb" | awk '{print $6}' | grep -vE '^\./(usr/.*)?$' || true)
[ -z "$outside" ] || fail "outside /usr: $outside"
# The copyright file holds our licence and the third-party notices.
for text in 'MIT License' 'Copyright (c) 2026 The QOV Unpacker authors' 'Third-party software' CLI11 nlohmann; do
  grep -qF "$text" "$root/$share/doc/qov-unpacker/copyright" || fail "copyright lacks: $text"
done
zcat "$root/$share/doc/qov-unpacker/changelog.gz" | head -n 1 | grep -qF "qov-unpacker ($version) " ||
  fail "the changelog does not start with $version"

# The system's own libraries are all the programs need.
for program in qov qov-unpacker; do
  missing=$(ldd "$root/usr/bin/$program" | grep 'not found' || true)
  [ -z "$missing" ] || fail "$program: $missing"
done
said=$("$root/usr/bin/qov" --version)
grep -qF "$version" <<< "$said" || fail "the installed qov says '$said', the package is $version"

lintian --fail-on error,warning "$deb" 2>/dev/null || fail "lintian: see above"
appstreamcli validate-tree --no-net "$root" || fail "appstream: see above"
