#!/usr/bin/env bash
# Checks that includes run one way: a folder of core/ or app/ includes only folders on floors below its
# own, and a view includes another view only where it nests it, said by a comment on the include line
# ("// nests: why"). Prints each offending file and line; exits 1 when there is one.
# Usage: include_floors.sh [ROOT] (default: the repository this script is in).
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/../.." && pwd)}"
cd "$root"

# The floors, bottom first. Folders on one floor do not include each other; "views" marks the floor
# whose folders may nest one another with a comment.
floors='
1 core/model
2 core/storage core/media
3 core/automation
4 core/render
10 app/platform
11 app/ui
12 app/recording app/document
13 app/state
14 views app/setup app/editor app/timeline app/inspector app/library app/settings
15 app/window
16 app/devtools
17 app
'

awk -v floors="$floors" '
BEGIN {
    n = split(floors, lines, "\n")
    for (i = 1; i <= n; i++) {
        m = split(lines[i], f, " ")
        if (m < 2) continue
        start = 2
        if (f[2] == "views") { viewFloor = f[1]; start = 3 }
        for (j = start; j <= m; j++) floor[f[j]] = f[1]
    }
}
# The folder a path belongs to: its two leading components, or "app" for the files at app/ itself.
function folderOf(path,    parts, k) {
    k = split(path, parts, "/")
    if (k >= 3 && ((parts[1] "/" parts[2]) in floor)) return parts[1] "/" parts[2]
    if (k == 2 && parts[1] == "app") return "app"
    return ""
}
FNR == 1 { own = folderOf(FILENAME) }
/^[ \t]*#[ \t]*include[ \t]*"(app|core)\// {
    if (own == "") next
    match($0, /"[^"]+"/)
    target = substr($0, RSTART + 1, RLENGTH - 2)
    other = folderOf(target)
    if (other == "" || other == own) next
    if (floor[other] + 0 < floor[own] + 0) next
    if (floor[other] == viewFloor && floor[own] == viewFloor && $0 ~ /\/\/ *nests:/) next
    why = (floor[other] == floor[own]) ? "a folder on the same floor" : "a higher floor"
    printf "%s:%d: includes %s (%s, %s)\n", FILENAME, FNR, target, other, why
    bad = 1
}
END { exit bad }
' $(find core app -name '*.h' -o -name '*.cpp' | sort)
