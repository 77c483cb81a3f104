# start_gateway.sh: sourced by the scripts that need the gateway simulator on loopback, or a loopback port
# that refuses connections.
#
# start_gateway PROGRAM LOG [OPTION...]: starts the simulator on a free port of 127.0.0.1 with its output in
# LOG and waits up to 10 s for its first line, "listening on URL". Sets GATEWAY_URL and GATEWAY_PID and adds
# the pid to GATEWAY_PIDS (for the caller's clean-up); answers 1, with the log on stderr, when it did not start.
start_gateway() {
  local program=$1 log=$2 _
  shift 2
  "$program" --host 127.0.0.1 --port 0 "$@" >"$log" 2>&1 &
  GATEWAY_PID=$!
  GATEWAY_PIDS+=("$GATEWAY_PID")
  GATEWAY_URL=""
  for _ in $(seq 1 100); do
    GATEWAY_URL=$(sed -n 's/^listening on //p' "$log" | head -n 1)
    [ -n "$GATEWAY_URL" ] && return 0
    kill -0 "$GATEWAY_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "the gateway simulator did not start: $(cat "$log")" >&2
  return 1
}

# start_refusing_port LOG COMMAND...: runs COMMAND, tests/support/refusing_port (with its emulator, if any), which
# holds a loopback port that refuses connections until stop_gateways; waits up to 10 s for the port it prints and
# sets REFUSING_URL to http://127.0.0.1:PORT. The port stays bound meanwhile, so no other program can take it.
start_refusing_port() {
  local log=$1 _ port
  shift
  "$@" >"$log" 2>&1 &
  GATEWAY_PIDS+=("$!")
  REFUSING_URL=""
  for _ in $(seq 1 100); do
    port=$(head -n 1 "$log")
    [[ "$port" =~ ^[0-9]+$ ]] && { REFUSING_URL="http://127.0.0.1:$port"; return 0; }
    sleep 0.1
  done
  echo "no refusing port: $(cat "$log")" >&2
  return 1
}

# stop_gateways: ends every simulator start_gateway started, and every port start_refusing_port holds.
stop_gateways() {
  local pid
  for pid in "${GATEWAY_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  GATEWAY_PIDS=()
}
GATEWAY_PIDS=()
