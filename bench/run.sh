#!/usr/bin/env bash
# Speed and memory of `qov` beside tar, bsdtar and unzip on the same files,
# and of the window's tree. Medians of hyperfine runs; ratios are qov's time
# over the best peer's.
# Usage: bench/run.sh [RUNS] [extract|pack|folder|list|tree|find|replace|edit|diff|grep|patch|memory|preview|layouts ...]
# (all but layouts by default; layouts: extract where many files share a
# folder, or large files do, as ratios to tar, to a floor program and to cp)
# Workloads are kept in bench/work, or in $QOV_BENCH_DIR; delete it to make
# them again. Extraction goes to a folder on the same disk, and to tmpfs
# (/dev/shm) when there is one. QOV_BENCH_NO_BUILD=1 takes build/ as it is
# (built beforehand, e.g. with fewer jobs) instead of building it.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
shift || true
sections=${*:-extract pack folder list tree find replace edit diff grep patch memory preview}
want() { [[ " $sections " == *" $1 "* ]]; }
# The sections that make their workloads themselves, asked for alone.
own_workloads() { [[ $sections == layouts || $sections == grep || $sections == folder || $sections == patch || $sections == edit ]]; }
scripts/deps.sh hyperfine libarchive-tools unzip tar time
[ "${QOV_BENCH_NO_BUILD:-}" = 1 ] || scripts/build.sh >/dev/null

work=$(realpath -m "${QOV_BENCH_DIR:-bench/work}")
mkdir -p "$work"
qov=$PWD/build/qov
gen=$PWD/build/bench/qov-benchgen
floor=$PWD/build/bench/qov-list-floor
shm=""
[ -d /dev/shm ] && [ -w /dev/shm ] && shm=/dev/shm/qov-bench-$$
cleanup() { rm -rf "$work/out" "$work/packed.qov" "$work/packed.tar" ${shm:+"$shm"}; }
trap cleanup EXIT

# The same files as a folder, a QOV archive and a tar.
if own_workloads; then
  sample=()
else
  sample=(small large)
fi
for w in "${sample[@]}"; do
  if [ ! -f "$work/$w.tar" ]; then
    echo "making the $w workload..." >&2
    "$gen" "$w" "$work"
    tar -cf "$work/$w.tar" -C "$work/src-$w" .
  fi
done
if ! own_workloads && [ ! -f "$work/include.tar" ]; then
  echo "making the /usr/include workload..." >&2
  rm -rf "$work/src-include" && cp -r /usr/include "$work/src-include"
  find "$work/src-include" -type l -delete
  "$qov" pack -q "$work/src-include" "$work/include.qov"
  tar -cf "$work/include.tar" -C "$work/src-include" .
fi
own_workloads || [ -f "$work/million.zip" ] || { echo "making the million-name workload..." >&2; "$gen" million "$work"; }
if ! own_workloads && [ ! -f "$work/million.tar" ]; then
  echo "making the million-file folder..." >&2
  rm -rf "$work/src-million" && mkdir "$work/src-million"
  "$qov" extract -q "$work/million.qov" "$work/src-million"
  tar -cf "$work/million.tar" -C "$work/src-million" .
fi
for n in 100000 1000000; do
  own_workloads || [ -f "$work/folder$n.qov" ] || "$gen" folder "$n" "$work"
done

# compare TITLE PREPARE NAME1 CMD1 NAME2 CMD2 ...: medians, qov's first.
compare() {
  local title=$1 prepare=$2
  shift 2
  local args=() csv="$work/hyperfine.csv"
  while [ $# -gt 0 ]; do args+=(-n "$1" "$2"); shift 2; done
  echo
  echo "== $title =="
  hyperfine --style none --runs "$runs" --warmup 1 ${prepare:+--prepare "$prepare"} --export-csv "$csv" "${args[@]}" >/dev/null
  awk -F, 'NR == 1 { next }
    { name[NR] = $1; median[NR] = $4 * 1000 }
    NR == 2 { own = $4 * 1000 }
    NR > 2 && (best == "" || $4 * 1000 < best) { best = $4 * 1000 }
    END {
      for (i = 2; i <= NR; i++) printf "  %-28s %10.1f ms\n", name[i], median[i]
      if (best != "") printf "  %-28s %10.2f\n", "ratio to the best peer", own / best
    }' "$csv"
  rm -f "$csv"
}

# ratios TITLE PREPARE "A/B ..." NAME1 CMD1 NAME2 CMD2 ...: medians, and
# each ratio A/B asked for (A and B: names, or min(NAME,NAME) for the faster).
# RATIO_RUNS and RATIO_WARMUP, when set, instead of the runs asked for and 1.
ratios() {
  local title=$1 prepare=$2 wanted=$3
  shift 3
  local args=() csv="$work/hyperfine.csv"
  while [ $# -gt 0 ]; do args+=(-n "$1" "$2"); shift 2; done
  echo
  echo "== $title =="
  hyperfine --style none --runs "${RATIO_RUNS:-$runs}" --warmup "${RATIO_WARMUP:-1}" ${prepare:+--prepare "$prepare"} \
    --export-csv "$csv" "${args[@]}" >/dev/null
  awk -F, -v wanted="$wanted" 'NR == 1 { next }
    { name[NR] = $1; t[$1] = $4 * 1000 }
    function of(x,   inner, parts, n, i, best) {
      if (x !~ /^min\(/) return t[x]
      inner = substr(x, 5, length(x) - 5); n = split(inner, parts, ",")
      for (i = 1; i <= n; i++) if (best == "" || t[parts[i]] < best) best = t[parts[i]]
      return best
    }
    END {
      for (i = 2; i <= NR; i++) printf "  %-28s %10.1f ms\n", name[i], t[name[i]]
      n = split(wanted, pairs, " ")
      for (i = 1; i <= n; i++) {
        split(pairs[i], ab, "/")
        printf "  %-44s %6.2f\n", ab[1] " / " ab[2], of(ab[1]) / of(ab[2])
      }
    }' "$csv"
  rm -f "$csv"
}

extract() {  # $1 workload, $2 folder to extract into
  local out=$2/out
  compare "extract: $1, into $2" "rm -rf '$out' && mkdir -p '$out' && sync" \
    "qov extract" "'$qov' extract -q '$work/$1.qov' '$out'" \
    "tar -xf" "tar -xf '$work/$1.tar' -C '$out'" \
    "bsdtar -xf" "bsdtar -xf '$work/$1.tar' -C '$out'"
}

if want extract; then
  for w in small large include million; do
    extract "$w" "$work"
    [ -z "$shm" ] || [ "$w" = large ] || extract "$w" "$shm"
  done
fi
if want layouts; then
  if [ ! -f "$work/flat.tar" ]; then
    echo "making 20,000 small files in one folder..." >&2
    "$gen" flat "$work" && tar -cf "$work/flat.tar" -C "$work/src-flat" .
  fi
  for n in 100000 1000000; do
    [ -f "$work/thousands$n.qov" ] || { echo "making $n small files, 1,000 a folder..." >&2; "$gen" thousands "$n" "$work"; }
  done
  [ -f "$work/bigflat.qov" ] || { echo "making 4 files of 256 MiB in one folder..." >&2; "$gen" bigflat "$work"; }
  # The floor writes the files qov writes.
  rm -rf "$work/out" "$work/floor-out" && mkdir "$work/out" "$work/floor-out"
  "$qov" extract -q "$work/flat.qov" "$work/out" && "$PWD/build/bench/qov-extract-floor" "$work/flat.qov" "$work/floor-out"
  diff -r "$work/out" "$work/floor-out" >/dev/null || { echo "the floor's files differ from qov's" >&2; exit 1; }
  rm -rf "$work/floor-out"
  xfloor=$PWD/build/bench/qov-extract-floor
  echo
  echo "processors: $(nproc) ($(uptime))"
  for dest in "$work" ${shm:+"$shm"}; do
    out=$dest/out
    mkdir -p "$dest"
    fresh="rm -rf '$out' && mkdir -p '$out' && sync"
    ratios "layouts: 20,000 files of 1-8 KiB in one folder, into $dest" "$fresh" \
      "qov/min(tar,bsdtar) qov/floor qov/floor-no-rename qov/qov-j1" \
      qov "'$qov' extract -q '$work/flat.qov' '$out'" \
      qov-j1 "'$qov' extract -q -j 1 '$work/flat.qov' '$out'" \
      tar "tar -xf '$work/flat.tar' -C '$out'" \
      bsdtar "bsdtar -xf '$work/flat.tar' -C '$out'" \
      floor "'$xfloor' '$work/flat.qov' '$out'" \
      floor-no-rename "'$xfloor' --no-rename '$work/flat.qov' '$out'"
    for n in 100000 1000000; do
      # A million files take a while to make and to remove: one run, no warm-up.
      [ "$n" = 100000 ] || { RATIO_RUNS=1; RATIO_WARMUP=0; }
      ratios "layouts: $n files of up to 2 KiB, 1,000 a folder, into $dest" "$fresh" \
        "qov/floor qov/floor-no-rename qov/qov-j1" \
        qov "'$qov' extract -q '$work/thousands$n.qov' '$out'" \
        qov-j1 "'$qov' extract -q -j 1 '$work/thousands$n.qov' '$out'" \
        floor "'$xfloor' '$work/thousands$n.qov' '$out'" \
        floor-no-rename "'$xfloor' --no-rename '$work/thousands$n.qov' '$out'"
      unset RATIO_RUNS RATIO_WARMUP
    done
    src=$work/src-bigflat/video
    ratios "layouts: 4 files of 256 MiB in one folder, into $dest" "$fresh && mkdir -p '$out/video'" \
      "qov/4-cp qov/qov-j1" \
      qov "'$qov' extract -q '$work/bigflat.qov' '$out'" \
      qov-j1 "'$qov' extract -q -j 1 '$work/bigflat.qov' '$out'" \
      4-cp "cp '$src/movie0.bik' '$out/video/' & a=\$!; cp '$src/movie1.bik' '$out/video/' & b=\$!;
        cp '$src/movie2.bik' '$out/video/' & c=\$!; cp '$src/movie3.bik' '$out/video/' & d=\$!;
        wait \$a && wait \$b && wait \$c && wait \$d"
  done
  rm -rf "$work/out" && mkdir "$work/out"
  /usr/bin/time -v "$qov" extract -q "$work/thousands1000000.qov" "$work/out" 2>"$work/time.txt" >/dev/null
  printf '\n  %-44s %8s KiB\n' "peak memory, qov extract of 1,000,000 files" "$(awk -F': ' '/Maximum resident/ {print $2}' "$work/time.txt")"
  rm -f "$work/time.txt"
fi
if want folder; then
  # A working folder: an export that converted 500 DXT5 textures to PNGs,
  # untouched, packed back like the archive (every texture decoded and
  # found the same, none encoded again), beside packing the textures.
  [ -d "$work/src-textures" ] || { echo "making the textures workload..." >&2; "$gen" textures "$work"; }
  [ -f "$work/textures.qov" ] || "$qov" pack -q "$work/src-textures" "$work/textures.qov"
  [ -d "$work/conv-textures" ] || "$qov" extract -q --convert "$work/textures.qov" "$work/conv-textures"
  compare "pack --like of an untouched converted export (500 textures, 1 GiB), beside pack of the textures" \
    "rm -f '$work/packed.qov' && sync" \
    "qov pack --like" "'$qov' pack -q --like '$work/textures.qov' '$work/conv-textures' '$work/packed.qov'" \
    "qov pack" "'$qov' pack -q '$work/src-textures' '$work/packed.qov'"
  "$qov" pack -q --like "$work/textures.qov" "$work/conv-textures" "$work/packed.qov"
  cmp -s "$work/packed.qov" "$work/textures.qov" || { echo "pack --like did not give the archive back" >&2; exit 1; }
fi
if want pack; then
  for w in small million; do
    compare "pack: src-$w" "rm -f '$work/packed.qov' '$work/packed.tar' && sync" \
      "qov pack" "'$qov' pack -q '$work/src-$w' '$work/packed.qov'" \
      "tar -cf" "tar -cf '$work/packed.tar' -C '$work/src-$w' ."
  done
fi
if want list; then
  "$floor" "$work/million.qov" | cmp -s - <("$qov" list "$work/million.qov") \
    || { echo "the floor's listing differs from qov list" >&2; exit 1; }
  compare "list: 1,000,000 entries" "" \
    "qov list" "'$qov' list '$work/million.qov' > /dev/null" \
    "unzip -Z1" "unzip -Z1 '$work/million.zip' > /dev/null"
  compare "list --json: 1,000,000 entries" "" \
    "qov list --json" "'$qov' list --json '$work/million.qov' > /dev/null" \
    "unzip -Z1" "unzip -Z1 '$work/million.zip' > /dev/null"
  compare "list against its floor (a plain loop printing the same lines)" "" \
    "qov list" "'$qov' list '$work/million.qov' > /dev/null" \
    "floor" "'$floor' '$work/million.qov' > /dev/null"
  compare "list --json against the same floor" "" \
    "qov list --json" "'$qov' list --json '$work/million.qov' > /dev/null" \
    "floor" "'$floor' '$work/million.qov' > /dev/null"
fi
if want tree; then
  echo
  echo "== window: analyse and tree (offscreen), median of $runs =="
  for archive in folder100000 folder1000000 million; do
    lines=()
    for _ in $(seq "$runs"); do
      lines+=("$(QT_QPA_PLATFORM=offscreen "$PWD/build/qov-tree-bench" "$work/$archive.qov" 2>/dev/null)")
    done
    # The run whose analysis and tree together are the median.
    median=$(printf '%s\n' "${lines[@]}" | awk '{
        for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
        print v["analyse_ms"] + v["tree_ms"], $0 }' | sort -n | awk -v n="${#lines[@]}" 'NR == int((n + 1) / 2)')
    printf '  %-14s %s total_ms=%s\n' "$archive" "${median#* }" "${median%% *}"
  done
  echo "  every row chosen (Home, Shift+End), and the entries they stand for, one run:"
  for archive in folder1000000 million; do
    printf '    %-14s %s\n' "$archive" \
      "$(QT_QPA_PLATFORM=offscreen "$PWD/build/qov-tree-bench" --choose "$work/$archive.qov" 2>/dev/null | grep -o 'chosen=.*')"
  done
fi
if want find; then
  echo
  echo "== window: the find box's steps (each must answer within 100 ms) =="
  for archive in million folder1000000; do
    echo "  $archive.qov:"
    "$PWD/build/qov-find-bench" "$work/$archive.qov" 0 .txt 资源 "no such text" | sed 's/^/    /'
  done
  # 在内容中查找: a text and an ASCII word (either case) in none of 1 GiB
  # of 4,096 entries (first_ms: the search of them all), on all cores and
  # on one.
  [ -f "$work/gig.qov" ] || { echo "making the 1 GiB workload..." >&2; "$gen" gig "$work"; }
  for cores in "" "taskset -c 0"; do
    echo "  gig.qov, in the content${cores:+, one core}:"
    $cores "$PWD/build/qov-find-bench" --content "$work/gig.qov" 勇者之剑 Excalibur | sed 's/^/    /'
  done
fi
if want replace; then
  [ -f "$work/gig.qov" ] || { echo "making the 1 GiB workload..." >&2; "$gen" gig "$work"; }
  head -c 300000 /dev/urandom > "$work/new.bin"
  compare "one entry of a 1 GiB archive (4,096 files) replaced, against packing the folder again" \
    "rm -f '$work/packed.qov' && sync" \
    "qov replace" "'$qov' replace -q '$work/gig.qov' 'data000/file0.bin' '$work/new.bin' -o '$work/packed.qov'" \
    "qov pack --like" "'$qov' pack -q --like '$work/gig.qov' '$work/src-gig' '$work/packed.qov'"
fi
if want edit; then
  # One file added to, and one entry removed from, the 1 GiB archive, each
  # written to a new archive beside cp of the archive (what any rewrite of
  # it costs at least), in one hyperfine run; then the peak memory of each.
  # qov has the new archive on the disk before it says it is done: cp does
  # not, and cp followed by sync of the copy does the same.
  [ -f "$work/gig.qov" ] || { echo "making the 1 GiB workload..." >&2; "$gen" gig "$work"; }
  head -c 300000 /dev/urandom > "$work/new.bin"
  ratios "add one file to, remove one entry from a 1 GiB archive (4,096 files), beside cp of it" \
    "rm -f '$work/packed.qov' && sync" "qov_add/cp qov_remove/cp qov_add/cp+sync qov_remove/cp+sync" \
    "qov_add" "'$qov' add -q '$work/gig.qov' 'new/file.bin' '$work/new.bin' -o '$work/packed.qov'" \
    "qov_remove" "'$qov' remove -q '$work/gig.qov' 'data000/file0.bin' -o '$work/packed.qov'" \
    "cp" "cp '$work/gig.qov' '$work/packed.qov'" \
    "cp+sync" "cp '$work/gig.qov' '$work/packed.qov' && sync '$work/packed.qov'"
  for what in "add -q '$work/gig.qov' new/file.bin '$work/new.bin'" "remove -q '$work/gig.qov' data000/file0.bin"; do
    rm -f "$work/packed.qov"
    eval "/usr/bin/time -v '$qov' $what -o '$work/packed.qov'" 2>"$work/time.txt" >/dev/null
    printf '  peak memory of qov %-12s %8s KiB\n' "${what%% *}" "$(awk -F': ' '/Maximum resident/ {print $2}' "$work/time.txt")"
  done
  rm -f "$work/time.txt"
fi
if want diff; then
  # Two files of the same bytes (cmp would see one file named twice and stop).
  [ -f "$work/gig.qov" ] || { echo "making the 1 GiB workload..." >&2; "$gen" gig "$work"; }
  [ -f "$work/gig-copy.qov" ] || cp "$work/gig.qov" "$work/gig-copy.qov"
  [ -f "$work/million-copy.qov" ] || cp "$work/million.qov" "$work/million-copy.qov"
  compare "diff: a 1 GiB archive (4,096 files) against a copy, every byte compared" "" \
    "qov diff" "'$qov' diff -q '$work/gig.qov' '$work/gig-copy.qov'" \
    "cmp" "cmp '$work/gig.qov' '$work/gig-copy.qov'"
  compare "diff: 1,000,000 entries against a copy" "" \
    "qov diff" "'$qov' diff -q '$work/million.qov' '$work/million-copy.qov'" \
    "cmp" "cmp '$work/million.qov' '$work/million-copy.qov'"
  # The same against reading both archives: qov list of each, one after the
  # other; and against an update and the same entries shuffled (both exit 1).
  [ -f "$work/million-shuffled.qov" ] || { echo "making the updated million..." >&2; "$gen" updates "$work"; }
  for other in copy update shuffled; do
    compare "diff: 1,000,000 entries against the $other, beside listing both" "" \
      "qov diff" "'$qov' diff -q '$work/million.qov' '$work/million-$other.qov' || [ \$? = 1 ]" \
      "qov list of each" "'$qov' list '$work/million.qov' >/dev/null; '$qov' list '$work/million-$other.qov' >/dev/null"
  done
  # A hostile archive: 100,000 entries over one 64 MiB block (6.4 TB
  # declared), against a copy changed in the block's last byte; both exit 1.
  [ -f "$work/overlap-changed.qov" ] || { echo "making the overlap workload..." >&2; "$gen" overlap "$work"; }
  compare "diff: 100,000 entries over one 64 MiB block against a copy changed in its last byte" "" \
    "qov diff" "'$qov' diff -q '$work/overlap.qov' '$work/overlap-changed.qov' >/dev/null || [ \$? = 1 ]" \
    "cmp" "cmp -s '$work/overlap.qov' '$work/overlap-changed.qov' || [ \$? = 1 ]"
fi
if want grep; then
  # A text in none of 4,096 entries of 256 KiB (1 GiB): qov grep in its
  # three encodings beside GNU grep -c of the same bytes (the entries as cat
  # writes them, one after another in one file) for the code page's and
  # UTF-8's forms, on one core and on all.
  [ -f "$work/gig.qov" ] || { echo "making the 1 GiB workload..." >&2; "$gen" gig "$work"; }
  [ -f "$work/gig.bytes" ] || (cd "$work/src-gig" && find . -type f -print0 | sort -z | xargs -0 cat) > "$work/gig.bytes"
  text=勇者之剑
  # The code page's form in a file: hyperfine takes UTF-8 arguments only.
  { printf '%s\n' "$text" | iconv -f UTF-8 -t GBK; printf '%s\n' "$text"; } > "$work/grep-patterns"
  for cores in "taskset -c 0" ""; do
    compare "grep: a text in none of 1 GiB of 4,096 entries${cores:+, one core}" "" \
      "qov grep" "$cores '$qov' grep '$text' '$work/gig.qov' || [ \$? = 1 ]" \
      "grep -c" "LC_ALL=C $cores grep -c -F -f '$work/grep-patterns' '$work/gig.bytes' || [ \$? = 1 ]"
  done
  compare "grep -i: an ASCII word in none of 1 GiB, one core" "" \
    "qov grep -i" "taskset -c 0 '$qov' grep -i Excalibur '$work/gig.qov' || [ \$? = 1 ]" \
    "grep -c -i" "LC_ALL=C taskset -c 0 grep -c -i -F Excalibur '$work/gig.bytes' || [ \$? = 1 ]"
fi
if want patch; then
  # A patch of 100 entries of 256 KiB changed in a 1 GiB archive of 4,096:
  # made beside qov diff of the two archives (both read every byte), and
  # applied in place (the archive written again, the original kept as .bak)
  # beside cp of the archive (and cp with the copy then put on the disk, as
  # apply does before it reports success); then the peak memory of each.
  [ -f "$work/gig.qov" ] || { echo "making the 1 GiB workload..." >&2; "$gen" gig "$work"; }
  if [ ! -f "$work/gig-mod.qov" ]; then
    echo "making the 1 GiB archive with 100 entries changed..." >&2
    pairs=()
    for i in $(seq 0 99); do
      n=$((i * 41)) d=$((i * 41 % 64))
      if ((d % 2)); then f=$(printf '资源%03d/file%d.bin' $d $n); else f=$(printf 'data%03d/file%d.bin' $d $n); fi
      head -c 262144 /dev/urandom > "$work/changed-$i.bin"
      pairs+=("$f" "$work/changed-$i.bin")
    done
    "$qov" replace -q "$work/gig.qov" "${pairs[@]}" -o "$work/gig-mod.qov"
  fi
  patch=$work/gig.qovpatch
  compare "patch create: 100 changed entries between two 1 GiB archives, beside qov diff of them" "" \
    "qov patch create" "'$qov' patch create -q '$work/gig.qov' '$work/gig-mod.qov' '$patch'" \
    "qov diff" "'$qov' diff -q '$work/gig.qov' '$work/gig-mod.qov' >/dev/null || [ \$? = 1 ]"
  compare "patch apply: the 100 entries into a 1 GiB archive in place, beside cp of the archive" \
    "rm -f '$work/apply.qov'* '$work/copied.qov' && cp '$work/gig.qov' '$work/apply.qov' && sync" \
    "qov patch apply" "'$qov' patch apply -q '$work/apply.qov' '$patch' >/dev/null" \
    "cp" "cp '$work/gig.qov' '$work/copied.qov'" \
    "cp and sync of the copy" "cp '$work/gig.qov' '$work/copied.qov' && sync '$work/copied.qov'"
  echo "  the patch: $(stat -c %s "$patch") bytes"
  echo
  echo "== peak memory of patches (whole process, /usr/bin/time -v) =="
  rm -f "$work/apply.qov"* && cp "$work/gig.qov" "$work/apply.qov"
  for what in "create:$qov patch create -q $work/gig.qov $work/gig-mod.qov $patch" \
              "apply:$qov patch apply -q $work/apply.qov $patch"; do
    /usr/bin/time -v ${what#*:} 2>"$work/time.txt" >/dev/null || true
    printf '  %-44s %8s KiB\n' "qov patch ${what%%:*}, 1 GiB" "$(awk -F': ' '/Maximum resident/ {print $2}' "$work/time.txt")"
  done
  rm -f "$work/apply.qov"* "$work/copied.qov"
fi

if want memory; then
  [ -f "$work/huge.qov" ] || { echo "making the 1.5 GiB workload..." >&2; "$gen" huge "$work"; }
  echo
  echo "== peak memory (whole process, /usr/bin/time -v) =="
  peak() {  # $1 label, rest: command
    local label=$1; shift
    /usr/bin/time -v "$@" 2>"$work/time.txt" >/dev/null || true  # some exit 1 by design
    printf '  %-44s %8s KiB\n' "$label" "$(awk -F': ' '/Maximum resident/ {print $2}' "$work/time.txt")"
  }
  peak "qov list, 1,000,000 entries" "$qov" list "$work/million.qov"
  peak "qov info, 1,000,000 entries" "$qov" info "$work/million.qov"
  rm -rf "$work/out" && mkdir "$work/out"
  peak "qov extract, 1,000,000 entries" "$qov" extract -q "$work/million.qov" "$work/out"
  [ -f "$work/tiny.qov" ] || { echo "making the 1,000,000 small files..." >&2; "$gen" tiny "$work"; }
  rm -rf "$work/out" && mkdir "$work/out"
  peak "qov extract, 1,000,000 files of up to 2 KiB" "$qov" extract -q "$work/tiny.qov" "$work/out"
  rm -rf "$work/out" && mkdir "$work/out"
  peak "qov extract, one entry of 1.5 GiB" "$qov" extract -q "$work/huge.qov" "$work/out"
  rm -rf "$work/out" && mkdir "$work/out"
  peak "qov extract, 20,000 small files" "$qov" extract -q "$work/small.qov" "$work/out"
  [ -f "$work/skips5000000.qov" ] || "$gen" skips 5000000 "$work"
  rm -rf "$work/out" && mkdir "$work/out"
  peak "qov extract, 5,000,000 entries, all skipped" "$qov" extract -q "$work/skips5000000.qov" "$work/out"
  peak "qov diff, one entry of 1.5 GiB against itself" "$qov" diff -q "$work/huge.qov" "$work/huge.qov"
  peak "qov diff, 1,000,000 entries against itself" "$qov" diff -q "$work/million.qov" "$work/million.qov"
  [ -f "$work/million-copy.qov" ] || cp "$work/million.qov" "$work/million-copy.qov"
  [ -f "$work/million-shuffled.qov" ] || "$gen" updates "$work"
  for other in copy update shuffled; do
    peak "qov diff, 1,000,000 entries against the $other" "$qov" diff -q "$work/million.qov" "$work/million-$other.qov"
  done
  [ -f "$work/overlap-changed.qov" ] || "$gen" overlap "$work"
  peak "qov diff, 100,000 entries over one 64 MiB block" "$qov" diff -q "$work/overlap.qov" "$work/overlap-changed.qov"
  [ -f "$work/script250.txt" ] || { echo "making the script workload..." >&2; "$gen" script "$work"; }
  for n in 64 250; do
    peak "qov replace, a GBK text by $n MiB of UTF-8" \
      "$qov" replace -q "$work/script.qov" text/story.txt "$work/script$n.txt" -o "$work/packed.qov"
  done
  peak "qov pack, 1,000,000 files" "$qov" pack -q "$work/src-million" "$work/packed.qov"
  peak "tar -cf, 1,000,000 files" tar -cf "$work/packed.tar" -C "$work/src-million" .
  export QT_QPA_PLATFORM=offscreen
  peak "window, tree of 1,000,000 entries (one folder)" "$PWD/build/qov-tree-bench" "$work/folder1000000.qov"
  peak "window, tree of 1,000,000 entries (deep)" "$PWD/build/qov-tree-bench" "$work/million.qov"
  rm -f "$work/time.txt"
fi
if want preview; then
  echo
  echo "== window: hostile and large pictures previewed (offscreen); answer_ms: the longest a click waited =="
  QT_QPA_PLATFORM=offscreen "$PWD/build/qov-preview-bench" "$work" 2>/dev/null | sed 's/^/  /'
fi
