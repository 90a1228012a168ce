#!/usr/bin/env bash
# Set-up, build, play and test. See README.md.
#   ./build.sh play [name=value ...]   install what is missing, build, start the game
#   ./build.sh test                    install what is missing, build, run every test
#   ./build.sh asan | tsan | fuzz      the sanitizer builds' tests; short fuzzing runs
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}

PACKAGES=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libvorbisidec-dev libvorbis-dev libogg-dev libtinyxml-dev
  libsdl2-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
  libunwind-dev libdw-dev libopenjp2-7 libopenjp2-7-dev
  clang-14 libclang-rt-14-dev libpixman-1-dev xvfb libxtst6 libx11-dev libxtst-dev
  # the game's data tools (build time only): art, fonts, music
  librsvg2-dev libcairo2-dev fonts-comfortaa fonts-lobster
  fluidsynth timgm6mb-soundfont abcmidi
)

setup() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# build DIR [cmake options...]; KELVARRA_WERROR=ON (as CI sets it) makes every warning an error.
build() {
  local dir=$1; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  fi
  if [ -n "${KELVARRA_WERROR:-}" ]; then
    cmake -S "$ROOT" -B "$dir" -DKELVARRA_WERROR="$KELVARRA_WERROR" >/dev/null
  fi
  cmake --build "$dir" -j "$JOBS" -- --quiet
}

# A virtual X server for the tests that open a real window; they skip without one.
XVFB_PID=""
start_xvfb() {
  command -v Xvfb >/dev/null || return 0
  # Xvfb picks a free display itself and writes its number, so parallel runs never share one.
  # -noreset: by default the server resets whenever its last client leaves (between two test cases,
  # or two programs); on a loaded machine the next test's client then meets the reset half done, and
  # its window is never mapped, exposed or given the keyboard and its cursors are null.
  local numfile i
  numfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$numfile" >/dev/null 2>&1 &
  XVFB_PID=$!
  for i in $(seq 1 100); do
    if [ -s "$numfile" ]; then
      export KELVARRA_X_DISPLAY=":$(tr -d '[:space:]' <"$numfile")"
      rm -f "$numfile"
      return 0
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$numfile"
  XVFB_PID=""
}
stop_xvfb() { [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true; }

run_tests() {
  local dir=$1
  start_xvfb
  trap stop_xvfb EXIT
  ctest --test-dir "$dir" --output-on-failure -j "$JOBS"
}

# One fuzzer run; prints its verdict and, on failure, the end of its log.
fuzz_one() {
  local bin=$1 seconds=$2 name corpus work findings
  name=$(basename "$bin"); name=${name#fuzz_}
  work=$(mktemp -d)
  corpus="$ROOT/fuzz/corpus/$name"
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  # Findings go into a folder of their own, kept when the run fails.
  findings=$(mktemp -d)
  if "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 \
      -artifact_prefix="$findings/" "$work" >"$work.log" 2>&1; then
    echo "fuzz $name: ok"
  else
    echo "fuzz $name: FAILED (findings in $findings)"; tail -40 "$work.log"
    rm -rf "$work" "$work.log"
    return 1
  fi
  rm -rf "$work" "$work.log" "$findings"
}

# Every target for FUZZ_SECONDS, several at a time (each fuzzer uses one core).
run_fuzzers() {
  local seconds=${FUZZ_SECONDS:-15} parallel=$(( (JOBS + 1) / 2 )) failed=0 bin running=0
  for bin in build-fuzz/fuzz/fuzz_*; do
    [ -x "$bin" ] || continue
    if [ "$running" -ge "$parallel" ]; then
      wait -n || failed=1
      running=$((running - 1))
    fi
    fuzz_one "$bin" "$seconds" &
    running=$((running + 1))
  done
  while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
  done
  return $failed
}

cmd=${1:-test}
shift || true
case "$cmd" in
  play)
    setup
    build build
    cd build/run && exec ./kelvarra "$@"
    ;;
  test)
    setup
    build build
    run_tests build
    ;;
  asan)
    setup
    build build-asan -DKELVARRA_SANITIZE=ON -DKELVARRA_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan
    ;;
  tsan)
    # Clang's ThreadSanitizer; a report fails the test program (exit code 66).
    setup
    CC=clang-14 CXX=clang++-14 build build-tsan -DKELVARRA_TSAN=ON -DKELVARRA_BENCH=OFF
    # The crash reporter writes its report inside the fatal signal's handler, where the process ends
    # anyway: calls there that are not async-signal-safe are by design, and not reported.
    TSAN_OPTIONS="report_signal_unsafe=0 second_deadlock_stack=1 history_size=4 suppressions=$ROOT/tests/tsan.supp" \
      run_tests build-tsan
    ;;
  fuzz)
    setup
    CC=clang-14 CXX=clang++-14 build build-fuzz -DKELVARRA_FUZZ=ON -DKELVARRA_BENCH=OFF
    run_fuzzers
    ;;
  bench)
    setup
    build build
    for b in build/bench/bench_*; do [ -x "$b" ] && "$b"; done
    ;;
  *)
    echo "usage: $0 play|test|asan|tsan|fuzz|bench" >&2; exit 2 ;;
esac
