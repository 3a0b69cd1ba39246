#!/usr/bin/env bash
# The demo: kesu-devplane on a free loopback port with a fresh registration
# code, and kesu-agent --supervisor enrolled with it, driving the simulated
# WeChat of scenario.json. Prints the dashboard's address, then follows the
# agent log; Ctrl+C, SIGTERM (once, or again to the whole group, as
# `timeout` sends it) and SIGHUP (its terminal closed) stop everything it
# started.
#
#   run_demo.sh [--build-dir DIR] [--dir DIR]
#
# --build-dir: where kesu-agent and tools/devplane/kesu-devplane are built
# (default build/dev); --dir: the demo's folder, emptied at the start
# (default <build-dir>/demo). It keeps the devplane's database, the agent's
# state and log, the transcript of what WeChat received and the picture of
# the simulated desktop (desktop.svg, redrawn after each input the agent
# gives; the dashboard shows it).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="$root/build/dev"
dir=""
while (($#)); do
  case "$1" in
    --build-dir) build="$2"; shift 2 ;;
    --dir) dir="$2"; shift 2 ;;
    *) echo "usage: $0 [--build-dir DIR] [--dir DIR]" >&2; exit 2 ;;
  esac
done
dir="${dir:-$build/demo}"
agent_exe="$build/kesu-agent"
devplane_exe="$build/tools/devplane/kesu-devplane"
for exe in "$agent_exe" "$devplane_exe"; do
  [ -x "$exe" ] || { echo "demo: $exe is not built" >&2; exit 1; }
done

# The operator token and the agent's secrets live here: only this user may read them.
umask 077
# Emptied only when it is a demo's folder from before (or empty): a wrong
# --dir never costs anyone their files.
if [ -d "$dir" ] && [ -n "$(ls -A "$dir")" ] && [ ! -e "$dir/.kesu-demo" ]; then
  echo "demo: $dir holds other files; give an empty or new folder" >&2
  exit 2
fi
rm -rf "$dir"
mkdir -p "$dir/runtime" "$dir/config"
: >"$dir/.kesu-demo"

devplane_pid="" supervisor_pid="" tail_pid=""

descendants() {
  local child
  for child in $(pgrep -P "$1" || true); do
    echo "$child"
    descendants "$child"
  done
}

# Waits up to $1 tenths of a second for the processes to end.
wait_gone() {
  local tenths="$1" pid; shift
  for ((i = 0; i < tenths; i++)); do
    local alive=0
    for pid in "$@"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    ((alive)) || return 0
    sleep 0.1
  done
  return 1
}

# The supervisor leaves its worker running when it stops, so its tree is
# frozen, listed and ended as a whole.
stop_agent() {
  [ -n "$supervisor_pid" ] || return 0
  kill -STOP "$supervisor_pid" 2>/dev/null || return 0
  local tree
  tree="$(descendants "$supervisor_pid")"
  kill -TERM $tree 2>/dev/null || true
  kill -INT "$supervisor_pid" 2>/dev/null || true
  kill -CONT "$supervisor_pid" 2>/dev/null || true
  if ! wait_gone 50 "$supervisor_pid" $tree; then
    kill -KILL "$supervisor_pid" $tree 2>/dev/null || true
  fi
  wait "$supervisor_pid" 2>/dev/null || true
}

cleanup() {
  # A second signal must not cut the clean-up short; the commands it runs
  # (pgrep, kill, sleep) inherit the ignoring, so one sent to the whole
  # group does not end them either.
  trap '' INT TERM HUP
  trap - EXIT
  set +e
  echo
  echo "demo: stopping"
  [ -n "$tail_pid" ] && kill "$tail_pid" 2>/dev/null
  stop_agent
  if [ -n "$devplane_pid" ]; then
    kill -INT "$devplane_pid" 2>/dev/null || true
    wait_gone 50 "$devplane_pid" || kill -KILL "$devplane_pid" 2>/dev/null || true
    wait "$devplane_pid" 2>/dev/null || true
  fi
  echo "demo: stopped; its files stay in $dir"
}
trap cleanup EXIT
trap "trap '' INT TERM HUP; exit 130" INT
trap "trap '' INT TERM HUP; exit 143" TERM
trap "trap '' INT TERM HUP; exit 129" HUP

# A fresh code; the agent it enrols reports Alice's messages and welcomes new friends.
code="$("$devplane_exe" create-code --db "$dir/devplane.db" --valid-minutes 30 --auto-reply-contact Alice 2>/dev/null)"

# Each in its own session, so a Ctrl+C reaches only this script, which then
# stops them in order.
setsid "$devplane_exe" serve --db "$dir/devplane.db" --port 0 --port-file "$dir/devplane.port" \
  --transcript "$dir/transcript.jsonl" --sim-picture "$dir/desktop.svg" >"$dir/devplane.log" 2>&1 &
devplane_pid=$!
for ((i = 0; i < 100; i++)); do
  [ -s "$dir/devplane.port" ] && break
  kill -0 "$devplane_pid" 2>/dev/null || { cat "$dir/devplane.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$dir/devplane.port" ] || { echo "demo: kesu-devplane did not start" >&2; exit 1; }
port="$(cat "$dir/devplane.port")"
dashboard="$(grep -m1 '^Dashboard: ' "$dir/devplane.log" | cut -d' ' -f2)"

mkdir -p "$dir/state/logs"
: >"$dir/state/logs/agent.log"
setsid env KESU_SIM_SCENARIO="$here/scenario.json" KESU_SIM_TRANSCRIPT="$dir/transcript.jsonl" \
  KESU_SIM_PICTURE="$dir/desktop.svg" \
  KESU_REGISTRATION_CODE="$code" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" \
  COMPUTERNAME="demo-pc" \
  "$agent_exe" --supervisor --state-dir "$dir/state" --server "http://127.0.0.1:$port" --poll-seconds 2 \
  >"$dir/supervisor.log" 2>&1 &
supervisor_pid=$!

cat <<TEXT

  Kesu Agent demo
  ---------------
  kesu-devplane  http://127.0.0.1:$port  (this machine only)
  kesu-agent     --supervisor, simulated WeChat from $here/scenario.json
  Dashboard: $dashboard
  (the address carries the operator token; open it in a browser on this machine)

  Greetings, a friend request, Alice's message and a group message arrive over the
  first half minute. Queue a send_text on the dashboard and watch WeChat receive it
  (the dashboard draws the simulated desktop beside what WeChat received).
  Ctrl+C stops the demo. Agent log follows:

TEXT
tail -n +1 -F "$dir/state/logs/agent.log" 2>/dev/null &
tail_pid=$!
wait "$tail_pid" || true
