# stage NAME COMMAND...: runs COMMAND as one stage of a script and notes how long it took and the
# processor time its processes used (beside the wall time it tells a stage that waits from one that
# keeps both cores busy); at the script's end, however it ends, one table gives every stage's times,
# the total, and the stage that failed, so that the next person sees where the time goes.
stage_names=()
stage_seconds=()
stage_cpu=()
stage_started_at=$SECONDS
stage_running=

# Seconds of processor time the script's finished children have used, from bash's `times`.
stage_children_cpu() {
  times | tail -n 1 | awk '{
    total = 0
    for (i = 1; i <= 2; i++) { split($i, part, "m"); sub("s", "", part[2]); total += part[1] * 60 + part[2] }
    printf "%d\n", total
  }'
}

stage() {
  local name=$1 started=$SECONDS cpu_before
  shift
  cpu_before=$(stage_children_cpu)
  stage_running=$name
  "$@"
  stage_names+=("$name")
  stage_seconds+=($((SECONDS - started)))
  stage_cpu+=($(($(stage_children_cpu) - cpu_before)))
  stage_running=
}

stage_table() {
  echo
  printf '  %-28s %8s %8s\n' "Stage" "seconds" "cpu s"
  for index in "${!stage_names[@]}"; do
    printf '  %-28s %8d %8d\n' "${stage_names[$index]}" "${stage_seconds[$index]}" "${stage_cpu[$index]}"
  done
  [ -z "$stage_running" ] || printf '  %-28s %8s\n' "$stage_running" "failed"
  printf '  %-28s %8d\n' "total" $((SECONDS - stage_started_at))
}
trap stage_table EXIT
