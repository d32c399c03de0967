# stage NAME COMMAND...: runs COMMAND as one stage of a script and notes how long it took and the
# processor time its processes used (beside the wall time it tells a stage that waits from one that
# keeps both cores busy); at the script's end, however it ends, one table gives every stage's times,
# the total, and the stage that failed, so that the next person sees where the time goes.
stage_names=()
stage_seconds=()
stage_cpu=()
stage_started_at=$SECONDS
stage_running=

# Seconds of processor time the script's finished children have used (user and system), read from
# the script's own process in the shell itself: a command substitution would ask a subshell.
stage_children_cpu() {
  local fields
  read -r -a fields </proc/$$/stat
  stage_cpu_now=$(((fields[15] + fields[16]) / $(getconf CLK_TCK)))
}

stage() {
  local name=$1 started=$SECONDS cpu_before
  shift
  stage_children_cpu
  cpu_before=$stage_cpu_now
  stage_running=$name
  "$@"
  stage_names+=("$name")
  stage_seconds+=($((SECONDS - started)))
  stage_children_cpu
  stage_cpu+=($((stage_cpu_now - cpu_before)))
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
