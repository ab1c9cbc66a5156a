#!/bin/sh
# Fails when the client's code switches on a command id by its bare number
# (`case 32907:`) or maps one in a message map (`ON_COMMAND(32907, ...)`):
# every id has a name in its module's id header, which the resource script
# includes too.
root=${1:-$(dirname "$0")}
if grep -rnE --include='*.cpp' --include='*.h' 'case 3[0-9]{4}:|ON_[A-Z_]+\(3[0-9]{4}' "$root"; then
    echo "bare command ids above: name them in the module's id header" >&2
    exit 1
fi
echo "no bare command id in $root"
