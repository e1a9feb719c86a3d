# Runs named stages and remembers how long each took.
STAGE_TIMES=()
stage() {
  local name=$1; shift
  echo "==> $name"
  local start=$SECONDS
  "$@"
  STAGE_TIMES+=("$(printf '%-22s %4ds' "$name" $((SECONDS - start)))")
}
stage_summary() {
  echo "==> stage times"
  printf '  %s\n' "${STAGE_TIMES[@]}"
}
