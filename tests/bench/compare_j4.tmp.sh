#!/usr/bin/env bash
# Shows whether a change left what the engine does with real files as it
# was: builds picture_hashes from this tree and from an older revision (its
# engine, this tree's program), runs both on every .dae and .obj file under
# the folders given, one process per file, and compares the frames' pixel
# hashes, the triangle counts, the message boxes, the standard output and
# error, and the error log the load wrote.
#
# Usage: tests/bench/compare_revisions.sh REV FOLDER... [-- BUILD]
#   REV     the revision to compare with (e.g. HEAD~3)
#   BUILD   this tree's build folder (build by default; it is built first)
# Prints one line per file that differs and a count; status 1 when any does.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -ge 2 ] || { sed -n '2,13p' "$0" >&2; exit 2; }
rev=$1
shift
folders=()
build="$root/build"
while [ $# -gt 0 ]; do
    if [ "$1" = "--" ]; then build=$(cd "${2:?build folder}" && pwd); break; fi
    folders+=("$(cd "$1" && pwd)")  # the programs run in folders of their own
    shift
done

work=$(mktemp -d)
cleanup() {
    git -C "$root" worktree remove --force "$work/old" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

cmake --build "$build" -j4 --target picture_hashes >/dev/null
git -C "$root" worktree add --detach "$work/old" "$rev" >/dev/null 2>&1
cp "$root/tests/bench/picture_hashes.cpp" "$work/old/tests/bench/"
cmake -S "$work/old" -B "$work/old/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$work/old/build" -j4 --target picture_hashes >/dev/null

files=$(find "${folders[@]}" -type f \( -iname '*.dae' -o -iname '*.obj' \) | sort)
compared=0
differing=0
for side in new old; do
    mkdir -p "$work/run-$side"
    ln -s "$root/data" "$work/run-$side/data"
done
while IFS= read -r file; do
    [ -n "$file" ] || continue
    compared=$((compared + 1))
    for side in new old; do
        program="$build/tests/picture_hashes"
        [ "$side" = old ] && program="$work/old/build/tests/picture_hashes"
        (
            cd "$work/run-$side"
            rm -f viewer_log.txt
            status=0
            timeout 300 "$program" "$file" >out.txt 2>err.txt || status=$?
            echo "status $status" >>err.txt
            # wx's warnings (an image's colour profile) carry the time.
            sed -i 's/^[0-9][0-9]:[0-9][0-9]:[0-9][0-9]: //' err.txt
            [ -f viewer_log.txt ] || : >viewer_log.txt
        )
    done
    for part in out.txt err.txt viewer_log.txt; do
        if ! cmp -s "$work/run-old/$part" "$work/run-new/$part"; then
            echo "differs ($part): $file"
            differing=$((differing + 1))
            break
        fi
    done
done <<<"$files"
echo "compared $compared files with $rev: $differing differ"
[ "$differing" -eq 0 ]
