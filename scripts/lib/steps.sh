# A runner of the test command's steps, sourced after `set -euo pipefail`: every step runs and
# reports, whatever became of the others, and the summary fails when any step failed.
#
#   step NAME COMMAND...   runs COMMAND in a subshell of its own with errexit, so that the
#                          first failing command ends that step alone
#   steps_apart NAME COMMAND...
#                          runs COMMAND (a step, or a function that runs steps one after another)
#                          in the background, beside what follows; its output is held back and
#                          printed whole when it ends, so that the steps' lines never interleave
#   steps_await            waits for every COMMAND started apart, printing each one's output in
#                          the order they end
#   step_summary           lists every step in the order they started, with how it ended, how
#                          long it took and when it started (seconds from the first step), and
#                          the whole run's time; false when one failed
#
# Each step leaves its line in a folder of its own, so that steps run apart report to the summary
# as those run here do.

step_state=$(mktemp -d "${TMPDIR:-/tmp}/steps.XXXXXX")
step_origin=$(date +%s%N)
apart_pids=()
apart_names=()

step() {
  local name=$1 rc start now
  shift
  start=$(date +%s%N)
  echo "== $name"
  set +e
  (
    set -e
    "$@"
  )
  rc=$?
  set -e
  now=$(date +%s%N)
  local took=$(((now - start) / 1000000000)) from=$(((start - step_origin) / 1000000000)) line
  if [ "$rc" -eq 0 ]; then
    line="ok      $name ($took s, from $from s)"
  else
    line="FAILED  $name (status $rc, $took s, from $from s)"
    echo "$name" >"$step_state/$start.failed"
  fi
  # A step's start in nanoseconds names its line: the summary sorts them so.
  echo "$line" >"$step_state/$start.line"
}

steps_apart() {
  local name=$1 log
  shift
  log=$(mktemp "$step_state/apart.XXXXXX")
  (
    set +e
    "$@"
  ) >"$log" 2>&1 &
  apart_pids+=($!)
  apart_names+=("$name|$log")
  echo "== $name: started beside the next steps"
}

steps_await() {
  local pending=("${!apart_pids[@]}") i left pids
  while ((${#pending[@]})); do
    # Whichever ends first is printed first: `wait -n` returns as one of them ends, and each is
    # then looked at, as two may have ended.
    pids=()
    for i in "${pending[@]}"; do pids+=("${apart_pids[$i]}"); done
    wait -n "${pids[@]}" 2>/dev/null || true
    left=()
    for i in "${pending[@]}"; do
      if kill -0 "${apart_pids[$i]}" 2>/dev/null; then
        left+=("$i")
      else
        wait "${apart_pids[$i]}" 2>/dev/null || true
        echo "== ${apart_names[$i]%%|*}: ended; its output:"
        cat "${apart_names[$i]#*|}"
      fi
    done
    pending=("${left[@]}")
  done
  apart_pids=()
  apart_names=()
}

step_summary() {
  steps_await
  echo "== summary"
  # The names' nanoseconds have as many digits until the year 2286: the globs sort them in time.
  local f failed=()
  for f in "$step_state"/*.line; do
    [ -e "$f" ] && cat "$f"
  done
  for f in "$step_state"/*.failed; do
    [ -e "$f" ] && failed+=("$(cat "$f")")
  done
  echo "all steps: $((($(date +%s%N) - step_origin) / 1000000000)) s"
  rm -rf "$step_state"
  if ((${#failed[@]})); then
    echo "failed: ${failed[*]}"
    return 1
  fi
}
