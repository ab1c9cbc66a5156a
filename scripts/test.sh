#!/usr/bin/env bash
# The test command: installs what is missing, builds every module with the
# sanitizers, runs every test, runs each fuzz target briefly, then runs the
# suites of the server's concurrent paths under ThreadSanitizer.
# Exits non-zero on any failure. Prints how long each stage took, in wall
# time and in the CPU time (user + system) of the programs it ran, which
# says how long it would take on fewer cores.
set -euo pipefail
source "$(dirname "$0")/build-env.sh"
stage_start=0
stage_cpu=0
cpu_file=$(mktemp)
trap 'rm -f "$cpu_file"' EXIT
# Sets cpu_now to the CPU seconds of the finished child processes so far.
# Called as a command, never in a command substitution: `times` must run in
# this shell, as a subshell's would report the subshell's own children.
cpu_now=0
child_cpu() {
  times >"$cpu_file"
  cpu_now=$(awk 'NR == 2 { s = 0; for (i = 1; i <= 2; i++) { split($i, a, /[ms]/); s += a[1] * 60 + a[2] } printf "%d\n", s }' "$cpu_file")
}
stage() { stage_start=$(date +%s); child_cpu; stage_cpu=$cpu_now; echo "==== $1"; }
stage_end() {
  child_cpu
  echo "==== $1 took $(( $(date +%s) - stage_start )) s, CPU $(( cpu_now - stage_cpu )) s"
}

stage setup
bash scripts/setup.sh
stage_end setup

# Line tables and lld for every build of this command: the reports keep
# file:line, and the links (most of a warm-ccache build) take a fraction of
# the time (docs/testing.md). KDX_SANITIZE_OPT=1 in the environment builds
# the sanitizer build at -O1 (not the default yet: docs/testing.md).
fast_build=(-DKDX_DEBUG_INFO=1 -DKDX_LINKER=lld)

stage "configure+build (sanitizers)"
# No benchmarks: no test runs them, and scripts/bench.sh builds and runs them
# (Release) on their own.
# The suites on an X display (cmake/kdx.cmake) run two at a time, each
# taking two of ctest's job slots, or one on fewer than four cores: there
# two suites of two slots would take all four, and one suite at a time left
# the display queue (some 2,100 s of it) the whole tests stage.
# KDX_DISPLAY_SLOTS overrides the count.
display_slots=${KDX_DISPLAY_SLOTS:-2}
display_processors=$(( jobs < 4 ? 1 : 2 ))
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKDX_SANITIZE=ON -DKDX_WERROR=ON -DKDX_BENCH=OFF \
  -DKDX_SANITIZE_OPT="${KDX_SANITIZE_OPT:-}" -DKDX_DISPLAY_PROCESSORS="$display_processors" "${fast_build[@]}" >/dev/null
cmake --build build-asan -j "$jobs"
stage_end "configure+build (sanitizers)"

# The fuzz build and the ThreadSanitizer build run beside the tests, in the
# idle scheduling class: the end-to-end tests spend much of their time
# waiting on their peers, and the cores they leave free build the rest
# without taking a core from a test that wants one (docs/testing.md). Their
# output is shown, and their failure fails the run, once the tests are done.
background_log=$(mktemp)
background_cpu=$(mktemp)
background_pid=
# A run that stops early (a failed test) ends the builds with it: they run
# in a process group of their own.
end_background() {
  [ -z "$background_pid" ] || kill -TERM -- "-$background_pid" 2>/dev/null || true
  rm -f "$cpu_file" "$background_log" "$background_cpu"
}
trap end_background EXIT
background_builds() {
  chrt --idle -p 0 "$BASHPID" >/dev/null 2>&1 || renice -n 19 -p "$BASHPID" >/dev/null
  local t0=$SECONDS
  echo "==== fuzz build (clang, libFuzzer)"
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DKDX_FUZZ=ON -DKDX_TESTS=OFF -DKDX_BENCH=OFF -DKDX_WERROR=ON "${fast_build[@]}" >/dev/null
  local targets
  targets=$(awk '{print $1}' build-fuzz/fuzz-targets.txt 2>/dev/null | tr '\n' ' ')
  if [ -n "${targets// /}" ]; then
    cmake --build build-fuzz -j "$jobs" --target $targets
  fi
  echo "==== fuzz build done after $(( SECONDS - t0 )) s"
  echo "==== ThreadSanitizer build"
  KDX_JOBS=$jobs bash scripts/tsan.sh --build-only
  echo "==== ThreadSanitizer build done after $(( SECONDS - t0 )) s"
  # The shell reaps this job when it ends, so its CPU time counts in the
  # stage then running; it is written down to be told apart.
  cpu_file=$(mktemp)
  child_cpu
  rm -f "$cpu_file"
  echo "$cpu_now" >"$background_cpu"
}
set -m
background_builds >"$background_log" 2>&1 &
background_pid=$!
set +m

stage "tests"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# With no session bus named, libdbus (under SDL's start) forks to launch one;
# the child of a threaded ASan program can hang for good on the allocator's
# lock before its exec. A bus that cannot be reached ends that at once; the
# suites that need a bus start their own and name it.
export DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-unix:path=/dev/null/no-session-bus}
# Many suites run as one CTest test each (those of the unit programs and
# those that set up once: cmake/kdx.cmake), so the count that stays
# comparable is that of the test cases run: each run writes its GoogleTest
# result file, counted here.
rm -rf build-asan/gtest-results
resources=$top/build-asan/ctest-resources.json
slots=""
for (( i = 0; i < display_slots; i++ )); do
  slots+="${slots:+,}{\"id\": \"$i\", \"slots\": 1}"
done
echo "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"x_displays\": [$slots]}]}" >"$resources"
echo "==== $display_slots display slots"
# Two jobs more than cores: the end-to-end tests spend much of their time
# waiting on their peers, and with a job per core two cores stood half idle.
ctest --test-dir build-asan -j "$(( jobs + 2 ))" --resource-spec-file "$resources" --output-on-failure --timeout 600
results() { find build-asan/gtest-results -name '*.xml' -exec cat {} + 2>/dev/null; }
cases=$(results | grep -c '<testcase ' || true)
skipped=$(results | grep -c 'result="skipped"' || true)
echo "==== test cases run: $cases ($skipped of them skipped), besides the fuzz corpus replays"
stage_end "tests"
if [ -s "$background_cpu" ]; then
  echo "==== of which the builds beside the tests (done during them): CPU $(cat "$background_cpu") s"
fi

stage "fuzz and ThreadSanitizer builds (the rest after the tests)"
background_status=0
wait "$background_pid" || background_status=$?
background_pid=
cat "$background_log"
[ "$background_status" -eq 0 ] || { echo "the fuzz or ThreadSanitizer build failed"; exit 1; }
stage_end "fuzz and ThreadSanitizer builds (the rest after the tests)"
echo "==== the builds beside the tests took CPU $(cat "$background_cpu") s in all"

stage "fuzz runs"
fuzz_secs=${KDX_FUZZ_SECONDS:-5}
# One target per core at a time; each keeps its own work folder and log.
fuzz_one() {
  local name=$1 corpus=$2 work
  work=$(mktemp -d)
  local args=()
  [ "$corpus" != "-" ] && [ -d "$corpus" ] && args+=("$corpus")
  if (cd "$work" && "$top/build-fuzz/fuzz/$name" -seed=1 -max_total_time="$fuzz_secs" -print_final_stats=0 "$work" "${args[@]}" >"$work/log" 2>&1); then
    echo "fuzz: $name ran ${fuzz_secs}s"
    rm -rf "$work"
  else
    echo "fuzz target $name failed:"; tail -n 60 "$work/log"; return 1
  fi
}
fuzz_pids=()
while read -r name corpus; do
  [ -n "$name" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 0.2; done
  fuzz_one "$name" "$corpus" &
  fuzz_pids+=($!)
done < <(cat build-fuzz/fuzz-targets.txt 2>/dev/null)
fuzz_failed=0
for p in "${fuzz_pids[@]}"; do wait "$p" || fuzz_failed=1; done
[ "$fuzz_failed" -eq 0 ] || exit 1
stage_end "fuzz runs"

stage "ThreadSanitizer tests"
KDX_JOBS=$jobs bash scripts/tsan.sh
stage_end "ThreadSanitizer tests"
child_cpu
echo "==== total CPU $cpu_now s"
