#!/usr/bin/env bash
# The feature list (docs/features.md) as plain text: one language's items
# ("zh" or "en"), each "  - ...", backquotes dropped; or ("readme") the
# Windows download's README.txt, its @FEATURES_ZH@ and @FEATURES_EN@ lines
# replaced by those lists.
# Usage: scripts/features.sh zh|en|readme
set -euo pipefail
cd "$(dirname "$0")/.."
items() {  # HEADING
  awk -v heading="$1" '
    /^## / { inside = ($0 == heading); next }
    inside && (/^- / || /^  [^ ]/) { print "  " $0 }
  ' docs/features.md | tr -d '`'
}
case ${1:-} in
  zh) items '## 中文' ;;
  en) items '## English' ;;
  readme)
    while IFS= read -r line; do
      case $line in
        @FEATURES_ZH@) items '## 中文' ;;
        @FEATURES_EN@) items '## English' ;;
        *) printf '%s\n' "$line" ;;
      esac
    done < packaging/windows/README.txt
    ;;
  *) echo "usage: $0 zh|en|readme" >&2; exit 2 ;;
esac
