#!/bin/sh
# Tells whether a built KDXManager holds the test hook's verb table, which
# every registered test verb needs: the table's section "kdx_test_verbs"
# (shell/TestVerbTable.cpp) stays in the program when it is stripped.
#
# Usage: check_verb_table.sh <program> absent|present
# Exit 0 when the program is as expected, 1 when it is not, 2 when this
# cannot tell (no program, no readelf, not an ELF program): never a pass
# without a look.
set -u
if [ $# -ne 2 ] || { [ "$2" != absent ] && [ "$2" != present ]; }; then
  echo "usage: check_verb_table.sh <program> absent|present" >&2
  exit 2
fi
program=$1
want=$2
if ! command -v readelf >/dev/null 2>&1; then
  echo "check_verb_table: cannot tell: readelf (binutils) is not installed" >&2
  exit 2
fi
if [ ! -f "$program" ] || [ ! -r "$program" ]; then
  echo "check_verb_table: cannot tell: no program $program" >&2
  exit 2
fi
if ! sections=$(LC_ALL=C readelf -S -W "$program" 2>/dev/null); then
  echo "check_verb_table: cannot tell: $program is not an ELF program" >&2
  exit 2
fi
# Every program has its code section; a listing without one was not read.
if ! printf '%s\n' "$sections" | grep -Eq '[] ]\.text( |$)'; then
  echo "check_verb_table: cannot tell: no section table read from $program" >&2
  exit 2
fi
if printf '%s\n' "$sections" | grep -Eq '[] ]kdx_test_verbs( |$)'; then
  found=present
else
  found=absent
fi
echo "$program: test verb table $found"
[ "$found" = "$want" ]
