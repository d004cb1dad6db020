#!/usr/bin/env bash
# scripts/start, as scripts/run runs it once it has built, on the built program copied into a build
# folder of its own. The simulated board gets the same set-up whether NEXLIO_BOARD=sim is set by hand or
# chosen because no printer is attached: its own data folder (config.ini, pictures, trace, key pipe),
# listening on the loopback address only, nothing written among the program's build files, and no entry
# to start it at login. The jobs that scripts/make-sample-job makes print as the README sends them, and the
# keyword command changes the keyword in the data folder that the program reads, saying where.
# usage: start_test.sh PROGRAM SOURCE_ROOT
set -euo pipefail
program="$1"
root="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/tavris-start-XXXXXX")"
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*/out.txt "$work"/*/err.txt; do
    [ -e "$f" ] && { echo "--- $f" >&2; tail -20 "$f" >&2; }
  done
  exit 1
}

# Waits for a condition (a command), at most `limit` seconds; false when it did not come or the program
# ended first.
wait_for() {
  local limit="$1"
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
}

# A port base whose first ports are free on every address.
free_port_base() {
  python3 - <<'PY'
import socket
for _ in range(100):
    with socket.socket() as s:
        s.bind(("", 0))
        base = s.getsockname()[1]
    if base > 65535 - 64:
        continue
    try:
        with socket.socket() as t:
            t.bind(("", base + 1))
        print(base)
        break
    except OSError:
        pass
PY
}

printer_attached() {
  local device
  for device in /sys/bus/usb/devices/*; do
    [ -r "$device/idVendor" ] && [ -r "$device/idProduct" ] || continue
    [ "$(cat "$device/idVendor")" = "0523" ] && [ "$(cat "$device/idProduct")" = "1002" ] && return 0
  done
  return 1
}

# Sends a job as the README does; returns once the program has closed the connection.
send() {
  if command -v nc >/dev/null; then
    timeout 120 nc -N 127.0.0.1 "$base" <"$1"
  else
    timeout 120 python3 -c 'import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.sendall(open(sys.argv[2], "rb").read()); s.shutdown(socket.SHUT_WR)
while s.recv(4096): pass' "$base" "$1"
  fi
}

# The environment of a login without a display, and nothing of this test run's own.
environment() {
  echo PATH="$PATH" HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" XDG_CONFIG_HOME="$dir/config" \
    TAVRIS_RUN_BUILD="$dir/build" ZELVANE_PORT_BASE="$base" NEXLIO_TIME_SCALE=1000 \
    ${board:+NEXLIO_BOARD=$board}
}

# One start: `board` is NEXLIO_BOARD ("" unset), `why` what scripts/start says it chose the board for.
start_case() {
  local name="$1"
  board="$2"
  local why="$3"
  dir="$work/$name"
  mkdir -p "$dir/build/zelvane" "$dir/run" "$dir/config" "$dir/home"
  chmod 700 "$dir/run"
  cp "$program" "$dir/build/zelvane/zelvane"
  base="$(free_port_base)"
  # shellcheck disable=SC2046
  env -i $(environment) "$root/scripts/start" >"$dir/out.txt" 2>"$dir/err.txt" </dev/null &
  pid=$!
  wait_for 120 grep -qs "^zelvane: listening for jobs on 127.0.0.1 port $base\$" "$dir/err.txt" ||
    fail "$name: the program does not listen on the loopback address, port $base"

  local home="$dir/build/sim-home"
  grep -qxF "run: $why: using the simulated board; what it receives goes to $home/trace.txt" "$dir/out.txt" ||
    fail "$name: no line naming the simulated board and its trace"
  grep -qxF "run: no display: running headless (stop it with Ctrl-C)" "$dir/out.txt" ||
    fail "$name: not headless without a display"
  # The trace grows once the frame polls the board, after it had its chance to register at login.
  wait_for 60 test -s "$home/trace.txt" || fail "$name: no trace in $home"
  [ -p "$home/keys" ] || fail "$name: no key pipe in $home"
  [ -f "$home/config.ini" ] && [ -f "$home/.pictures-stamp" ] && [ -f "$home/AdjustPathSame.vkx" ] ||
    fail "$name: config.ini, the pictures or the path file are not in $home"
  [ "$(ls -A "$dir/build/zelvane")" = "zelvane" ] ||
    fail "$name: written among the program's build files: $(ls -A "$dir/build/zelvane" | tr '\n' ' ')"
  [ ! -e "$dir/config/autostart/Quorvel.desktop" ] || fail "$name: registered to start at login"
}

stop_case() {
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" -eq 0 ] || fail "$dir: ended with status $status on SIGTERM"
  trace="$(cat "$dir/build/sim-home/trace.txt")"
}

# The keyword command through scripts/start: the keyword goes into the data folder the program reads.
keyword_case() {
  local said
  # shellcheck disable=SC2046
  said="$(printf 'Tide-Mark-42\n' | env -i $(environment) "$root/scripts/start" --engineer-keyword 2>&1)" ||
    fail "the keyword command failed: $said"
  [ "$said" = "zelvane: the engineer keyword is changed in $dir/build/sim-home/EngineerKeyword" ] ||
    fail "the keyword command says: $said"
  [ -s "$dir/build/sim-home/EngineerKeyword" ] && [ ! -e "$dir/build/zelvane/EngineerKeyword" ] ||
    fail "the keyword is not in the simulated board's data folder"
  # Nothing but the keyword: the board of the copy that ran, its trace and key pipe, are left alone.
  [ "$(cat "$dir/build/sim-home/trace.txt")" = "$trace" ] || fail "the keyword command added to the trace"
}

start_case by-hand sim "NEXLIO_BOARD=sim"
# The README's jobs: each kind that make-sample-job makes, and a raster file with the cuts behind it.
jobs="$dir/jobs"
mkdir -p "$jobs"
"$root/scripts/make-sample-job" "$root/samples/picture.pgm" "$jobs/job.prn" >/dev/null
"$root/scripts/make-sample-job" --raster "$root/samples/picture.pgm" "$jobs/job.rst" >/dev/null
"$root/scripts/make-sample-job" --cut "$root/samples/picture.pgm" "$jobs/job.plt" >/dev/null
cat "$jobs/job.rst" "$jobs/job.plt" >"$jobs/print-and-cut"
for job in job.prn job.rst job.plt print-and-cut; do send "$jobs/$job" || fail "sending $job"; done
for end in "ESC/P, 23437 bytes received, 180 lines printed: complete" \
  "raster, 8688 bytes received, 180 lines printed: complete" \
  ", 56 bytes received, 0 lines printed, 9 cutting commands: complete" \
  ", 8744 bytes received, 180 lines printed, 9 cutting commands: complete"; do
  wait_for 60 grep -qF "$end" "$dir/err.txt" || fail "no job ended with: $end"
done
[ "$(grep -c '^pass bytes' "$dir/build/sim-home/trace.txt")" -eq 15 ] || fail "not five passes for each print"
stop_case
keyword_case

if printer_attached; then
  echo "a printer is attached: the board chosen by default would be the printer; that case is left out"
else
  start_case by-default "" "no printer attached"
  stop_case
  keyword_case
fi
echo "scripts/start: the same simulated board's set-up by hand and by default"
