#!/usr/bin/env bash
# The source folders' layers, top to bottom, and the includes between them.
#
#   scripts/layers.sh check [SRC]   fails (status 1), naming each include,
#                                   when a file includes a folder of a
#                                   higher layer
#   scripts/layers.sh graph [SRC]   prints the folder graph with include
#                                   counts, the upward includes, and every
#                                   circle of files (a file being its .h and
#                                   .cpp together), largest first
#   scripts/layers.sh dot [SRC]     the folder graph for Graphviz, upward
#                                   edges in red: ... dot | dot -Tsvg > g.svg
#
# SRC is the source folder (src/ of this tree by default). Folders on one
# line below share a layer and may include each other.
set -euo pipefail

LAYERS=(
    "ui offscreen"
    "core"
    "render"
    "collada scene obj pdms visibility scripting navigation image stl ply off gltf assimp"
    "base"
    "platform"
)

mode=${1:-check}
src=${2:-"$(cd "$(dirname "$0")/.." && pwd)/src"}
[ -d "$src" ] || { echo "layers: no folder $src" >&2; exit 2; }

# "folder rank" lines: a higher rank is a lower layer.
ranks() {
    local rank=0 line folder
    for line in "${LAYERS[@]}"; do
        for folder in $line; do echo "$folder $rank"; done
        rank=$((rank + 1))
    done
}

# "file includedFile" lines for every project include under src.
includes() {
    (cd "$src" && grep -H -o '^#include "[^"]*"' -- */*.h */*.cpp 2>/dev/null || true) |
        sed 's/:#include "\(.*\)"$/ \1/'
}

case "$mode" in
check)
    bad=$(includes | awk -v rankfile=<(ranks) '
        BEGIN { while ((getline line < rankfile) > 0) { split(line, f, " "); rank[f[1]] = f[2] } }
        {
            split($1, a, "/"); split($2, b, "/")
            if (!(b[1] in rank)) next            # a system or sibling header
            if (!(a[1] in rank)) { print $1 ": folder " a[1] " has no layer"; next }
            if (rank[b[1]] < rank[a[1]]) print $1 ": includes " $2 " from a higher layer"
        }')
    if [ -n "$bad" ]; then
        echo "$bad"
        echo "layers: $(echo "$bad" | wc -l) includes break the layers (scripts/layers.sh graph shows them all)"
        exit 1
    fi
    echo "layers: every include points down or across"
    ;;
graph)
    includes | awk -v rankfile=<(ranks) '
        function module(path) { sub(/\.(h|cpp)$/, "", path); return path }
        function strong(v,    i, w) {
            index_[v] = low[v] = ++counter
            stack[++top] = v; onStack[v] = 1
            for (i = 1; i <= degree[v]; i++) {
                w = next_[v, i]
                if (!(w in index_)) { strong(w); if (low[w] < low[v]) low[v] = low[w] }
                else if (onStack[w] && index_[w] < low[v]) low[v] = index_[w]
            }
            if (low[v] == index_[v]) {
                ++circles; size[circles] = 0; members[circles] = ""
                do {
                    w = stack[top--]; onStack[w] = 0
                    size[circles]++; members[circles] = members[circles] " " w
                } while (w != v)
            }
        }
        BEGIN { while ((getline line < rankfile) > 0) { split(line, f, " "); rank[f[1]] = f[2] } }
        {
            split($1, a, "/"); split($2, b, "/")
            if (!(b[1] in rank)) next
            folders[a[1] " -> " b[1]]++
            if (rank[b[1]] < rank[a[1]]) upward[++upwardCount] = "  " $1 " -> " $2
            from = module($1); to = module($2)
            nodes[from] = 1; nodes[to] = 1
            if (from != to && !((from, to) in seen)) { seen[from, to] = 1; next_[from, ++degree[from]] = to }
        }
        END {
            print "folders (includes):"
            n = 0
            for (e in folders) list[++n] = e
            for (i = 2; i <= n; i++) { e = list[i]; for (j = i - 1; j >= 1 && list[j] > e; j--) list[j + 1] = list[j]; list[j + 1] = e }
            for (i = 1; i <= n; i++) { split(list[i], p, " "); mark = (p[1] != p[3] && rank[p[3]] < rank[p[1]]) ? "   UPWARD" : ""; printf "  %-28s %3d%s\n", list[i], folders[list[i]], mark }
            print "upward includes: " upwardCount + 0
            for (i = 1; i <= upwardCount; i++) print upward[i]
            for (v in nodes) if (!(v in index_)) strong(v)
            found = 0
            for (c = 1; c <= circles; c++) if (size[c] > 1) order[++found] = c
            for (i = 2; i <= found; i++) { c = order[i]; for (j = i - 1; j >= 1 && size[order[j]] < size[c]; j--) order[j + 1] = order[j]; order[j + 1] = c }
            print "circles of files: " found
            for (i = 1; i <= found; i++) print "  " size[order[i]] " files:" members[order[i]]
        }'
    ;;
dot)
    includes | awk -v rankfile=<(ranks) '
        BEGIN { while ((getline line < rankfile) > 0) { split(line, f, " "); rank[f[1]] = f[2] } }
        {
            split($1, a, "/"); split($2, b, "/")
            if ((b[1] in rank) && a[1] != b[1]) count[a[1] "\t" b[1]]++
        }
        END {
            print "digraph layers {"
            print "  rankdir=TB; node [shape=box];"
            for (e in count) {
                split(e, p, "\t")
                colour = rank[p[2]] < rank[p[1]] ? ", color=red, fontcolor=red" : ""
                printf "  \"%s\" -> \"%s\" [label=%d%s];\n", p[1], p[2], count[e], colour
            }
            print "}"
        }' | { IFS= read -r first; echo "$first"; IFS= read -r second; echo "$second"; sort; }
    ;;
*)
    echo "usage: $0 check|graph|dot [SRC]" >&2
    exit 2
    ;;
esac
