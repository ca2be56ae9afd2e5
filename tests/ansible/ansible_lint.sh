#!/usr/bin/env bash
# ansible_lint.sh COLLECTIONS: ansible-lint (offline, its production profile) on the fleet playbook
# of the collection installed under COLLECTIONS by the build test, beside which the collection
# lies as a playbook-adjacent collections folder, so its modules and filter resolve. The same
# playbook with a task's name taken away must fail, so that a lint that looked at nothing does
# not pass.
set -uo pipefail
source "$(dirname "$0")/../support/shell_test.sh"
new_work_folder
source "$(dirname "$0")/ansible_lib.sh"
playbook=$1/ansible_collections/zeq/firmware/playbooks/fleet_update.yml

mkdir -p "$work/lint"
ln -s "$(realpath "$1")" "$work/lint/collections"
cp "$playbook" "$work/lint/fleet_update.yml"
lint() { (cd "$work/lint" && timeout 300 ansible-lint --offline --nocolor --profile production "$1") > "$work/out" 2>&1; }

status=0
lint fleet_update.yml || status=$?
cat "$work/out"
check "ansible-lint passes the fleet playbook (status $status)" \
      '[ $status = 0 ] && grep -q "^Passed with production profile: 0 failure(s), 0 warning(s) on 1 files" "$work/out"'
check "its modules and filter resolved" '! grep -Eq "Unable to resolve FQCN|filters were mocked|couldn.t resolve module" "$work/out"'

sed '0,/^        - name: Note the hosts of this batch, for its report$/s//        - vars: {}/' "$work/lint/fleet_update.yml" > "$work/lint/unnamed.yml"
status=0
lint unnamed.yml || status=$?
check "a task without a name fails it (status $status)" '[ $status != 0 ] && grep -q "name\[missing\]" "$work/out"'
check_summary
