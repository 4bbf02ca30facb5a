# Sourced by the fuzz checks in scripts/ci.d: configures the shared clang build (the core instrumented
# for coverage, ASan and UBSan) and builds one fuzz target into it.
FUZZ_BUILD_DIR="${CORVELLE_FUZZ_BUILD_DIR:-build-fuzz}"

build_fuzz_target() {
  cmake -S . -B "$FUZZ_BUILD_DIR" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link -fno-sanitize-recover=undefined" \
    -DCORVELLE_SANITIZE=address,undefined \
    -DCORVELLE_FUZZ=ON -DCORVELLE_BUILD_APP=OFF -DCORVELLE_BUILD_TESTS=OFF -DCORVELLE_BUILD_BENCH=OFF >/dev/null
  cmake --build "$FUZZ_BUILD_DIR" --parallel "${CORVELLE_JOBS:-4}" --target "$1"
}
