# Runs what a user of an installed copy runs first, with the program at $1 and the checkout's
# examples at $2; fails on the first command that does not do its part. Sourced by the tests
# of the installed tree and of the Debian package, inside their own temporary folder.
run_installed() {
  local program=$1 examples=$2 out
  out=$("$program" list)
  [[ "$out" == *WorkoutLiveActivity* ]] || { echo "list did not list the workout: $out" >&2; return 1; }
  "$program" render workout lock-screen --attributes "$examples/workout-attributes.json" \
    --state "$examples/workout-state.json" --format png --out lock-screen.png
  pngcheck -q lock-screen.png >/dev/null || { echo "render wrote no valid PNG" >&2; return 1; }
  "$program" --help >/dev/null

  # serve: answers the page at the address it prints, and stops with 0 on SIGTERM.
  "$program" serve --port 0 >serve.out 2>serve.err &
  local pid=$! url=""
  for _ in $(seq 100); do
    url=$(sed -n 's/^listening on //p' serve.out)
    [[ -n "$url" ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -z "$url" ]]; then
    kill "$pid" 2>/dev/null
    echo "serve did not start: $(cat serve.err)" >&2
    return 1
  fi
  curl -sf "$url/" -o page.html || { kill "$pid"; echo "serve did not answer $url/" >&2; return 1; }
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  [[ $status == 0 ]] || { echo "serve ended with $status after SIGTERM" >&2; return 1; }
  grep -qi '<html' page.html || { echo "serve's page is no HTML page" >&2; return 1; }
}
