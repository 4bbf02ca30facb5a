# Sourced by the fuzz checks in scripts/ci.d: configures the shared clang build (the core instrumented
# for coverage, ASan and UBSan) and builds one fuzz target into it.
FUZZ_BUILD_DIR="${CORVELLE_FUZZ_BUILD_DIR:-build-fuzz}"

build_fuzz_target() {
  cmake -S . -B "$FUZZ_BUILD_DIR" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link -fno-sanitize-recover=undefined" \
    -DCORVELLE_SANITIZE=address,undefined \
    -DCORVELLE_FUZZ=ON -DCORVELLE_BUILD_APP=OFF -DCORVELLE_BUILD_TESTS=OFF -DCORVELLE_BUILD_BENCH=OFF \
    -DCORVELLE_WERROR="${CORVELLE_WERROR:-ON}" >/dev/null
  cmake --build "$FUZZ_BUILD_DIR" --parallel "${CORVELLE_JOBS:-4}" --target "$1"
}

# Replays the known crash inputs in fuzz/regressions/NAME, then fuzzes NAME from CORPUS for SECONDS.
run_fuzz_target() {
  local name="$1" corpus="$2" seconds="$3" artifacts="$4"
  local fuzzer="$FUZZ_BUILD_DIR/fuzz/$name"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
  export QT_QPA_PLATFORM=offscreen
  local regressions=()
  shopt -s nullglob
  regressions=("fuzz/regressions/${name%_fuzz}"/*)
  shopt -u nullglob
  if [ ${#regressions[@]} -gt 0 ]; then
    "$fuzzer" "${regressions[@]}"
  fi
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -max_len=65536 \
    -artifact_prefix="$artifacts" "$corpus" 2>&1 | tail -n 20
  return "${PIPESTATUS[0]}"
}
