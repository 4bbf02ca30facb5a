#!/usr/bin/env bash
# Fuzzes the SVG checks and librsvg rastering of uploaded callout shapes with libFuzzer, in the clang
# build that fuzz.sh configures (the core instrumented for coverage, ASan and UBSan). Known crash inputs
# in fuzz/regressions/svg_shape/ are replayed first. Runs at most about 30 seconds.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/fuzz_build.sh
BUILD_DIR="$FUZZ_BUILD_DIR"
FUZZ_SECONDS="${CORVELLE_SVG_FUZZ_SECONDS:-30}"

build_fuzz_target svg_shape_fuzz

CORPUS="$BUILD_DIR/fuzz-corpus/svg_shape"
mkdir -p "$CORPUS"
head='<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="20" height="10">'
printf '%s<rect width="20" height="10" fill="red"/></svg>' "$head" >"$CORPUS/seed-rect.svg"
printf '<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "x.dtd">%s<defs><linearGradient id="g"/></defs><rect fill="url(#g)" width="5" height="5"/><use xlink:href="#g"/></svg>' "$head" >"$CORPUS/seed-refs.svg"
printf '%s<style>rect{fill:url(#g)}</style><circle r="4" cx="5" cy="5"/></svg>' "$head" >"$CORPUS/seed-style.svg"
printf '<!DOCTYPE svg [<!ENTITY e "x">]>%s<text>&e;</text></svg>' "$head" >"$CORPUS/seed-entity.svg"

run_fuzz_target svg_shape_fuzz "$CORPUS" "$FUZZ_SECONDS" "$BUILD_DIR/fuzz-svg-"
