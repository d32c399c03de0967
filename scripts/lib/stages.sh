# stage NAME COMMAND...: runs COMMAND as one stage of a script and notes how long it took; at the
# script's end, however it ends, one table gives every stage's time, the total, and the stage that
# failed, so that the next person sees where the time goes.
stage_names=()
stage_seconds=()
stage_started_at=$SECONDS
stage_running=
stage() {
  local name=$1 started=$SECONDS
  shift
  stage_running=$name
  "$@"
  stage_names+=("$name")
  stage_seconds+=($((SECONDS - started)))
  stage_running=
}
stage_table() {
  echo
  echo "Stages (seconds):"
  for index in "${!stage_names[@]}"; do
    printf '  %-28s %6d\n' "${stage_names[$index]}" "${stage_seconds[$index]}"
  done
  [ -z "$stage_running" ] || printf '  %-28s %6s\n' "$stage_running" "failed"
  printf '  %-28s %6d\n' "total" $((SECONDS - stage_started_at))
}
trap stage_table EXIT
