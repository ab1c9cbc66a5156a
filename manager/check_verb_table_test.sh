#!/bin/sh
# check_verb_table.sh against programs of this build: the client built with
# the test verbs holds the table, also once stripped; a program without the
# table is told apart; a file that is no program is never a pass.
# Usage: check_verb_table_test.sh <KDXManager with verbs> <a program without them>
set -u
here=$(dirname "$0")
check="$here/check_verb_table.sh"
client=$1
other=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
faults=0
expect() {  # <exit code> <program> <absent|present>
  sh "$check" "$2" "$3"
  got=$?
  if [ "$got" -ne "$1" ]; then
    echo "FAULT: check_verb_table.sh $2 $3 exited $got, not $1" >&2
    faults=$((faults + 1))
  fi
}
expect 0 "$client" present
expect 1 "$client" absent
objcopy --strip-all "$client" "$scratch/stripped" || { echo "objcopy failed" >&2; exit 1; }
expect 0 "$scratch/stripped" present
expect 0 "$other" absent
expect 1 "$other" present
expect 2 "$check" absent
expect 2 "$scratch/missing" absent
[ "$faults" -eq 0 ]
