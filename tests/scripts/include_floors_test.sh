#!/usr/bin/env bash
# The include-direction check on a made-up tree: a clean tree passes; an include of a higher floor and a
# view including another view without the nesting comment fail, naming file and line.
set -euo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/ci.d/include_floors.sh"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/core/model "$tree"/core/render "$tree"/app/ui "$tree"/app/state "$tree"/app/editor "$tree"/app/timeline
printf '#pragma once\n' > "$tree/core/model/clip.h"
printf '#include "core/model/clip.h"\n' > "$tree/core/render/scene.h"
printf '#include "core/model/clip.h"\n#include "app/ui/theme.h"\n' > "$tree/app/state/app_state.h"
printf '#pragma once\n' > "$tree/app/ui/theme.h"
printf '#include "app/state/app_state.h"\n' > "$tree/app/timeline/lane.h"
printf '#include "app/timeline/lane.h" // nests: the editor shows the timeline panel\n' > "$tree/app/editor/editor_view.h"

fail() { echo "include_floors_test: $*"; exit 1; }
bash "$check" "$tree" > /dev/null || fail "a clean tree was refused"

printf '#include "core/render/scene.h"\n' >> "$tree/core/model/clip.h"
printf '#pragma once\n#include "app/timeline/lane.h"\n' > "$tree/app/editor/card.h"
printf '\n#include "app/editor/editor_view.h"\n' >> "$tree/app/ui/theme.h"
if out="$(bash "$check" "$tree")"; then fail "violations passed"; fi
grep -q '^core/model/clip.h:2: includes core/render/scene.h' <<<"$out" || fail "missed the core floor: $out"
grep -q '^app/editor/card.h:2: includes app/timeline/lane.h' <<<"$out" || fail "missed the view without comment: $out"
grep -q '^app/ui/theme.h:3: includes app/editor/editor_view.h' <<<"$out" || fail "missed the higher floor: $out"
[ "$(wc -l <<<"$out")" -eq 3 ] || fail "unexpected lines: $out"
echo "include_floors_test: passed"
