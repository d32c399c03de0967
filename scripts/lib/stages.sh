# stage NAME COMMAND...: runs COMMAND as one stage of a script and notes when it started, how long
# it took and the processor time its processes used (beside the wall time it tells a stage that
# waits from one that keeps both cores busy); at the script's end, however it ends, one table
# gives every stage's times, the total, and the stages that failed, so that the next person sees
# where the time goes.
#
# lane_start NAME FUNCTION [ARGUMENT...]: runs FUNCTION beside the script, whose own stages go on
# meanwhile: a stage that mostly waits (on the disk, on Wine, on SSH) beside one that computes.
# FUNCTION's stages are timed and tabled like the script's; its output goes to a log of its own,
# printed when the lane ends. lane_wait NAME: waits for the lane, prints its output, and fails
# when the lane failed. A script that ends first stops its lanes.
stage_rows=$(mktemp /tmp/stages.XXXXXX)  # NAME, started at, seconds, processor seconds or "failed"
stage_started_at=$SECONDS
stage_running=
stage_running_since=
declare -A lane_pids=() lane_logs=()

# Seconds of processor time this shell and its finished children have used (user and system),
# read in the shell itself: a command substitution would ask a subshell of its own.
stage_cpu_of_this_shell() {
  local fields
  local ticks_per_second
  ticks_per_second=$(getconf CLK_TCK)
  read -r -a fields </proc/$BASHPID/stat
  stage_cpu_now=$(((fields[13] + fields[14] + fields[15] + fields[16] + ticks_per_second / 2) / ticks_per_second))
}

# The stage runs in a subshell, whose processor time is its own: the script's shell also collects
# a lane's time when that lane ends in the middle of a stage. The subshell writes the stage's row
# when the command succeeds; otherwise the script, which then ends, notes the stage as failed.
stage() {
  local name=$1 started=$SECONDS
  shift
  stage_running=$name stage_running_since=$started
  (
    "$@"
    stage_cpu_of_this_shell
    printf '%s\t%d\t%d\t%d\n' "$name" $((started - stage_started_at)) $((SECONDS - started)) \
      "$stage_cpu_now" >>"$stage_rows"
  )
  stage_running=
}

# The stage that was running when its shell ended early, noted as failed.
stage_note_failure() {
  [ -z "$stage_running" ] || printf '%s\t%d\t%d\tfailed\n' "$stage_running" \
    $((stage_running_since - stage_started_at)) $((SECONDS - stage_running_since)) >>"$stage_rows"
  stage_running=
}

lane_start() {
  local name=$1
  shift
  lane_logs[$name]=$(mktemp /tmp/lane.XXXXXX)
  # A process group of its own, so that it can be stopped with all it started.
  set -m
  (trap stage_note_failure EXIT; "$@") </dev/null >"${lane_logs[$name]}" 2>&1 &
  lane_pids[$name]=$!
  set +m
  echo "== $name: started beside the stages that follow (its output comes when it ends)"
}

lane_wait() {
  local name=$1 status=0
  wait "${lane_pids[$name]}" || status=$?
  unset "lane_pids[$name]"
  echo "== $name: its output"
  sed "s/^/$name | /" "${lane_logs[$name]}"
  rm -f "${lane_logs[$name]}"
  [ "$status" -eq 0 ] || { echo "== $name failed (status $status)"; return "$status"; }
}

stage_table() {
  local name started seconds cpu
  stage_note_failure
  for name in "${!lane_pids[@]}"; do
    kill -- "-${lane_pids[$name]}" 2>/dev/null || true
    wait "${lane_pids[$name]}" 2>/dev/null || true
    echo "== $name: stopped with the script; its output is in ${lane_logs[$name]}"
  done
  echo
  printf '  %-32s %8s %8s %8s\n' "Stage" "from s" "seconds" "cpu s"
  while IFS=$'\t' read -r name started seconds cpu; do
    printf '  %-32s %8d %8d %8s\n' "$name" "$started" "$seconds" "$cpu"
  done < <(sort -t$'\t' -k2,2n "$stage_rows")
  printf '  %-32s %8s %8d\n' "total" "" $((SECONDS - stage_started_at))
  rm -f "$stage_rows"
}
trap stage_table EXIT

# run_each JOBS FUNCTION ITEM...: FUNCTION ITEM for every ITEM, JOBS of them at a time (a program
# that keeps one core busy beside another); fails when any of them failed, after all have ended.
# It waits for its own jobs only: a lane of the script may end meanwhile.
run_each() {
  local jobs=$1 function=$2 item failed=0
  local running=()
  shift 2
  for item in "$@"; do
    if [ "${#running[@]}" -ge "$jobs" ]; then
      run_each_reap || failed=1
    fi
    "$function" "$item" &
    running+=($!)
  done
  while [ "${#running[@]}" -gt 0 ]; do
    run_each_reap || failed=1
  done
  return "$failed"
}

# One of run_each's jobs (its "running") ended: taken off the list, with its status.
run_each_reap() {
  local finished status=0 pid kept=()
  wait -n -p finished "${running[@]}" || status=$?
  for pid in "${running[@]}"; do
    [ "$pid" = "$finished" ] || kept+=("$pid")
  done
  running=(${kept[@]+"${kept[@]}"})
  return "$status"
}
