#!/usr/bin/env bash
# ThreadSanitizer run of the suites that drive the server's concurrent paths:
# the store's connections, the log writers, the socket library, the
# device-link library's sessions and actions, the server's runtime and
# listener, the access-log pulls against kdx-doorsim and the command
# dispatch. Builds build-tsan with only the modules those suites need and
# only their targets, runs them through ctest and exits non-zero on a
# failed test or on any report, also one from a program a test started.
# Suites that need a display (labels gui, sdl) stay out. With --build-only it
# builds and stops there (the test command builds it beside its tests).
set -euo pipefail
build_only=0
[ "${1:-}" = --build-only ] && build_only=1
source "$(dirname "$0")/build-env.sh"

bash scripts/setup.sh

build=build-tsan
modules="platform/base;platform/net;platform/ui;platform/gdi;platform/db;platform/shell;platform/mfc"
modules+=";log;common;socket;egserver;server;tools;tests/e2e"
tests=(
  platform_db_test log_test kdx_thread_test
  sockwire_test socket_io_test listener_test sockwire_tls_test websocket_test smtp_test curl_test
  kdx_egserver_unit_test kdx_egserver_lifecycle_test kdx_egserver_e2e_test kdx_stationlink_test
  serverapp_runtime_test server_connections_e2e_test
  devices_test devices_station_test kdx_device_e2e_test server_devices_e2e_test server_http_devices_e2e_test
  server_commands_e2e_test
  protocol_dispatch_test protocol_data_dispatch_test
)

test_list=$(IFS=';'; echo "${tests[*]}")
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKDX_TSAN=ON -DKDX_WERROR=ON \
  -DKDX_BENCH=OFF "-DKDX_MODULES=$modules" "-DKDX_TEST_TARGETS=$test_list" \
  -DKDX_DEBUG_INFO=1 -DKDX_LINKER=lld >/dev/null
cmake --build "$build" -j "$jobs" --target "${tests[@]}"
[ "$build_only" -eq 0 ] || exit 0

# Each process writes its reports to a file of its own here, so a report of
# a server or simulator started by a test is seen even when the test only
# notices that its peer went away.
reports=$top/$build/tsan-reports
rm -rf "$reports"
mkdir -p "$reports"
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:log_path=$reports/report:suppressions=$top/scripts/tsan.supp"

status=0
# Two jobs more than cores, as the test command runs its tests: these suites
# wait on their peers (servers, kdx-doorsim) most of the time, and with a job
# per core they left the cores half idle.
ctest --test-dir "$build" -j "$(( jobs + 2 ))" --output-on-failure --timeout 900 \
  -LE '^(gui|sdl)$' || status=1

if compgen -G "$reports/report*" >/dev/null; then
  echo "ThreadSanitizer reports:"
  for f in "$reports"/report*; do
    echo "---- $f"
    cat "$f"
  done
  status=1
fi
exit "$status"
