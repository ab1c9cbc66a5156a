#!/usr/bin/env python3
"""The CPU time of each CTest test of a build: user + system of the test's
process and of every process it started and reaped (servers, clients, Xvfb,
peers), from wait4(). Runs the tests ctest lists, each in a session of its own
with its CTest environment, working folder and timeout, the display suites
one at a time (RESOURCE_LOCK), and writes one line a test:
name, CPU, user, system, wall (seconds), exit status.

    python3 scripts/test-cpu.py build-asan out.tsv [jobs] [name-regex]
    sort -t$'\\t' -k2 -rn out.tsv | head -30

A process a test leaves running for init to reap is not counted.
"""
import json
import os
import re
import signal
import subprocess
import sys
import threading
import time


def main():
    build, out = sys.argv[1], sys.argv[2]
    jobs = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    rx = re.compile(sys.argv[4]) if len(sys.argv) > 4 else None
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], check=True,
                             capture_output=True, text=True).stdout
    items = []
    for t in json.loads(listing)["tests"]:
        if rx and not rx.search(t["name"]):
            continue
        props = {p["name"]: p["value"] for p in t.get("properties", [])}
        items.append({"name": t["name"], "cmd": t["command"], "props": props})
    items.sort(key=lambda i: -float(i["props"].get("COST", 0)))  # the locked ones first, as CTest does

    env0 = dict(os.environ)
    env0.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1")
    env0.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
    env0.setdefault("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-session-bus")
    logs = out + ".logs"
    os.makedirs(logs, exist_ok=True)
    lock = threading.Lock()
    held = set()
    result = open(out, "w")

    def run(item):
        props = item["props"]
        env = dict(env0)
        for kv in props.get("ENVIRONMENT", []):
            k, _, v = kv.partition("=")
            env[k] = v
        name = re.sub(r"[^A-Za-z0-9_.-]", "_", item["name"])[:150]
        with open(os.path.join(logs, name + ".log"), "wb") as log:
            t0 = time.time()
            proc = subprocess.Popen(item["cmd"], cwd=props.get("WORKING_DIRECTORY"), env=env, stdout=log,
                                    stderr=subprocess.STDOUT, start_new_session=True)
            timer = threading.Timer(float(props.get("TIMEOUT", 1500)), os.killpg, (proc.pid, signal.SIGKILL))
            timer.start()
            _, status, ru = os.wait4(proc.pid, 0)
            proc.returncode = os.waitstatus_to_exitcode(status)
            timer.cancel()
            wall = time.time() - t0
        try:
            os.killpg(proc.pid, signal.SIGKILL)  # what is left of its session
        except ProcessLookupError:
            pass
        with lock:
            result.write("%s\t%.2f\t%.2f\t%.2f\t%.1f\t%d\n" % (item["name"], ru.ru_utime + ru.ru_stime, ru.ru_utime,
                                                              ru.ru_stime, wall, proc.returncode))
            result.flush()

    def worker():
        while True:
            with lock:
                if not items:
                    return
                pick = next((i for i in items if not held & set(i["props"].get("RESOURCE_LOCK", []))), None)
                if pick:
                    items.remove(pick)
                    held.update(pick["props"].get("RESOURCE_LOCK", []))
            if not pick:
                time.sleep(0.5)
                continue
            try:
                run(pick)
            finally:
                with lock:
                    held.difference_update(pick["props"].get("RESOURCE_LOCK", []))

    threads = [threading.Thread(target=worker) for _ in range(jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


if __name__ == "__main__":
    main()
