# start_gateway.sh: sourced by the scripts that need the gateway simulator on loopback.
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

# stop_gateways: ends every simulator start_gateway started.
stop_gateways() {
  local pid
  for pid in "${GATEWAY_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  GATEWAY_PIDS=()
}
GATEWAY_PIDS=()
