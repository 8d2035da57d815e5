# A runner of the test command's steps, sourced after `set -euo pipefail`: every step runs and
# reports, whatever became of the others, and the summary fails when any step failed.
#
#   step NAME COMMAND...   runs COMMAND in a subshell of its own with errexit, so that the
#                          first failing command ends that step alone
#   step_summary           lists every step with how it ended; false when one failed

failed_steps=()
step_lines=()

step() {
  local name=$1 rc start=$SECONDS
  shift
  echo "== $name"
  set +e
  (
    set -e
    "$@"
  )
  rc=$?
  set -e
  if [ "$rc" -eq 0 ]; then
    step_lines+=("ok      $name ($((SECONDS - start)) s)")
  else
    step_lines+=("FAILED  $name (status $rc, $((SECONDS - start)) s)")
    failed_steps+=("$name")
  fi
}

step_summary() {
  echo "== summary"
  printf '%s\n' "${step_lines[@]}"
  if ((${#failed_steps[@]})); then
    echo "failed: ${failed_steps[*]}"
    return 1
  fi
}
