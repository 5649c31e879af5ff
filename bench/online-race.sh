#!/usr/bin/env bash
# The online race's figures, as three players meet it on one machine: a bus-server on the
# loopback and three headless games racing in real time (frames paced to the wall clock) over
# the first METRES of the road, RUNS times. Prints, per run and as medians over the runs:
#   start-to-driving   milliseconds from the master's START press until the last of the three
#                      games closed its waiting screen (its bus may drive)
#   down / up          bytes per second per game during the race (UDP payload plus 28 bytes of
#                      IP/UDP a datagram), the median over the three games
#
#   bench/online-race.sh [RUNS] [METRES]      (defaults 5 and 300; build/ or BUILD=dir)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$root/build}"
runs="${1:-5}"
metres="${2:-300}"
work="$(mktemp -d /tmp/bench-online-race-XXXXXX)"
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT

port=$(( 20000 + RANDOM % 20000 ))
"$build/bus-server" --listen 127.0.0.1 --port "$port" --log-level warning > "$work/server.log" 2>&1 &
server=$!
sleep 0.5

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { sed -n "s/^ *\"$2\": *\([0-9.e+-]*\),*$/\1/p" "$1"; }

: > "$work/starts"; : > "$work/downs"; : > "$work/ups"
for run in $(seq 1 "$runs"); do
    room="Bench $run"
    common=(--headless --autopilot --online --server "127.0.0.1:$port" --real-time --course-metres "$metres" --max-seconds 600)
    pids=()
    for p in 0 1 2; do
        mkdir -p "$work/$run/$p"
        if [ "$p" = 0 ]; then role=(--create-room "$room" --players 3); else role=(--join-room "$room"); fi
        "$build/bus-game" "${common[@]}" "${role[@]}" --name "Racer$p" --data-dir "$work/$run/$p" --config-dir "$work/$run/$p" \
            --report "$work/$run/$p/report.json" > "$work/$run/$p.log" 2>&1 &
        pids+=($!)
        [ "$p" = 0 ] && sleep 0.5
    done
    for pid in "${pids[@]}"; do wait "$pid" || { echo "run $run: a game failed (see $work/$run)"; trap - EXIT; exit 1; }; done
    start=$(field "$work/$run/0/report.json" startPressedAtMs)
    last=0; downs=(); ups=()
    for p in 0 1 2; do
        r="$work/$run/$p/report.json"
        d=$(field "$r" drivingAtMs); [ "$d" -gt "$last" ] && last=$d
        field "$r" downBytesPerSecond >> "$work/$run/downs"
        field "$r" upBytesPerSecond >> "$work/$run/ups"
    done
    down=$(median < "$work/$run/downs"); up=$(median < "$work/$run/ups")
    echo "$(( last - start ))" >> "$work/starts"; echo "$down" >> "$work/downs"; echo "$up" >> "$work/ups"
    printf 'run %d: start-to-driving %d ms, down %.0f B/s, up %.0f B/s per game\n' "$run" "$(( last - start ))" "$down" "$up"
done
printf 'median of %d runs: start-to-driving %s ms, down %.0f B/s (%.1f kbit/s), up %.0f B/s (%.1f kbit/s) per game\n' "$runs" \
    "$(median < "$work/starts")" "$(median < "$work/downs")" "$(echo "$(median < "$work/downs") * 8 / 1000" | bc -l)" \
    "$(median < "$work/ups")" "$(echo "$(median < "$work/ups") * 8 / 1000" | bc -l)"
