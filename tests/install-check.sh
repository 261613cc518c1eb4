#!/usr/bin/env bash
# `cmake --install` into a staging folder: both programs, the desktop file,
# the MIME type, the icon, the AppStream metainfo, the manual pages and the
# completion, the copyright file (licence and third-party notices) and the
# changelog, each where a desktop looks for it.
# Usage: tests/install-check.sh BUILD_DIR
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage" >/dev/null

status=0
for f in bin/qov bin/qov-unpacker \
         share/applications/qov-unpacker.desktop \
         share/mime/packages/qov-unpacker.xml \
         share/icons/hicolor/scalable/apps/qov-unpacker.svg \
         share/metainfo/io.github.qovunpacker.unpacker.metainfo.xml \
         share/man/man1/qov.1.gz share/man/man1/qov-unpacker.1.gz share/bash-completion/completions/qov \
         share/doc/qov-unpacker/copyright share/doc/qov-unpacker/changelog.gz; do
  [ -e "$stage/$f" ] || { echo "not installed: $f" >&2; status=1; }
done
for f in bin/qov bin/qov-unpacker; do
  [ -x "$stage/$f" ] || { echo "not executable: $f" >&2; status=1; }
done

desktop=$stage/share/applications/qov-unpacker.desktop
for line in 'Name=QOV Unpacker' 'Name[zh_CN]=QOV资源文件解包器' 'Exec=qov-unpacker %F' \
            'Icon=qov-unpacker' 'MimeType=application/x-qov;application/x-qovpatch;'; do
  grep -qxF "$line" "$desktop" || { echo "desktop file lacks: $line" >&2; status=1; }
done

# The MIME database compiles the type, with its glob.
if command -v update-mime-database >/dev/null; then
  update-mime-database "$stage/share/mime" 2>/dev/null
  grep -q 'application/x-qov:\*\.qov' "$stage/share/mime/globs2" || { echo "no *.qov glob" >&2; status=1; }
  grep -q 'application/x-qovpatch:\*\.qovpatch' "$stage/share/mime/globs2" || { echo "no *.qovpatch glob" >&2; status=1; }
fi
exit $status
