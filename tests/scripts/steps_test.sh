#!/usr/bin/env bash
# The test command's step runner (scripts/lib/steps.sh): a failing step ends at its first failing
# command, the steps after it still run, and only the summary fails, naming every failed step;
# steps run apart run at the same time as the others, their output whole and in one piece, their
# lines in the summary in the order the steps started.
# Usage: steps_test.sh SOURCE_DIR
set -euo pipefail
runner=$(cd "$1" && pwd)/scripts/lib/steps.sh
. "$(cd "$1" && pwd)/tests/xvfb/lib.sh"  # for its PASS/FAIL count
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0
failed=0
skipped=0

# Runs a test command made of the step lines $2 (one a line) and checks that it ends with status
# $3, that the commands that ran wrote exactly the marks $4, and that its summary holds the lines
# $5 (a | between lines); $1 names the case.
check() {
  local name=$1 steps=$2 want_status=$3 want_marks=$4 want_summary=$5 status=0 problems=""
  rm -f "$tmp/marks"
  printf 'set -euo pipefail\n. %q\nmark() { echo "$1" >>%q; }\n%s\nstep_summary\necho after >>%q\n' \
    "$runner" "$tmp/marks" "$steps" "$tmp/marks" >"$tmp/command.sh"
  bash "$tmp/command.sh" >"$tmp/out" 2>&1 || status=$?
  [ "$status" -eq "$want_status" ] || problems+=" status $status, not $want_status;"
  local marks
  marks=$(tr '\n' ' ' <"$tmp/marks" 2>/dev/null || true)
  [ "${marks% }" = "$want_marks" ] || problems+=" marks '${marks% }', not '$want_marks';"
  local line
  while IFS= read -r line; do
    grep -qxE "$line" "$tmp/out" || problems+=" no line '$line';"
  done < <(tr '|' '\n' <<<"$want_summary")
  if [ -z "$problems" ]; then
    pass "$name"
  else
    fail "$name" "$problems"
    sed 's/^/    /' "$tmp/out"
  fi
}

check "every step passes" \
  'step one mark one
step two mark two' \
  0 "one two after" \
  'ok      one \([0-9]+ s, from [0-9]+ s\)|ok      two \([0-9]+ s, from [0-9]+ s\)'

first_fails='two() { mark two; false; mark never; }
step one mark one
step two two
step three mark three'
check "a failing command ends its step, the next step still runs, the summary fails" \
  "$first_fails" 1 "one two three" \
  'ok      one \([0-9]+ s, from [0-9]+ s\)|FAILED  two \(status 1, [0-9]+ s, from [0-9]+ s\)|ok      three \([0-9]+ s, from [0-9]+ s\)|failed: two'

check "a failing cd in a step does not run the rest of that step" \
  'moved() { cd /nonexistent-folder; mark moved; }
step moved moved
step after-cd mark after-cd' \
  1 "after-cd" \
  'FAILED  moved \(status 1, [0-9]+ s, from [0-9]+ s\)|ok      after-cd \([0-9]+ s, from [0-9]+ s\)|failed: moved'

check "a step's own status and several failures are reported" \
  'step "exit three" sh -c "exit 3"
step "a pipe" sh -c "false | true; exit 0"
step "pipefail" bash -c "set -o pipefail; false | true"
step last mark last' \
  1 "last" \
  'FAILED  exit three \(status 3, [0-9]+ s, from [0-9]+ s\)|ok      a pipe \([0-9]+ s, from [0-9]+ s\)|FAILED  pipefail \(status 1, [0-9]+ s, from [0-9]+ s\)|failed: exit three pipefail'

check "a step that exits leaves the runner going" \
  'leaves() { mark leaves; exit 0; }
step leaves leaves
step next mark next' \
  0 "leaves next after" \
  'ok      leaves \([0-9]+ s, from [0-9]+ s\)|ok      next \([0-9]+ s, from [0-9]+ s\)'

# Two functions apart and the step after them wait for each other's marks (up to 20 s), so that
# they pass only when all three run at the same time; the first to end is printed first, each
# whole.
together='await() { for _ in $(seq 400); do [ -e "$1" ] && return 0; sleep 0.05; done; return 1; }
slow() { touch "$T/slow"; await "$T/quick"; await "$T/main"; sleep 0.5; echo slow-out; mark slow; }
quick() { touch "$T/quick"; await "$T/slow"; echo quick-out; mark quick; }
a() { step slow slow; }
b() { step quick quick; step "quick fails" false; }
steps_apart A a
steps_apart B b
step main bash -c "touch $T/main; exec >&2; echo main-out"
steps_await
step last mark last'
check "steps apart run beside the others and report to the summary" \
  "${together//\$T/$tmp}" 1 "quick slow last" \
  'ok      slow \([0-9]+ s, from [0-9]+ s\)|ok      quick \([0-9]+ s, from [0-9]+ s\)|FAILED  quick fails \(status 1, [0-9]+ s, from [0-9]+ s\)|ok      main \([0-9]+ s, from [0-9]+ s\)|ok      last \([0-9]+ s, from [0-9]+ s\)|failed: quick fails|all steps: [0-9]+ s'
# The output: B's whole (its steps' lines together) before A's, as B ends first; the summary
# lists the steps by their starts (slow, quick and main start together, in any order).
order=$(grep -E '^(== |[a-z]+-out$|ok|FAILED)' "$tmp/out" | tr '\n' '|')
case "$order" in
  *"== B: ended; its output:|== quick|quick-out|== quick fails|== A: ended; its output:|== slow|slow-out|"*"== last|== summary|"*"|ok      last"*)
    pass "steps apart: each one's output whole, in the order they end" ;;
  *) fail "steps apart: each one's output whole, in the order they end" "$order" ;;
esac

finish
