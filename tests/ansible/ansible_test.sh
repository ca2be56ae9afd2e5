#!/usr/bin/env bash
# ansible_test.sh SOURCE_DIR sanity|units: ansible-test on the collection (a copy of
# ansible/ansible_collections/zeq/firmware), offline, with the tools and libraries that the
# system's packages give (Debian's ansible-core, pylint, pycodestyle, yamllint, pytest):
#   sanity  every sanity test ansible-test has for a collection: validate-modules (the modules'
#           DOCUMENTATION, EXAMPLES and RETURN against the arguments they declare), ansible-doc,
#           pylint, pep8, yamllint, compile, import, the boilerplate and smell tests
#   units   the unit tests: the modules' rules fed with zequpd's JSON, the modules on a POSIX
#           host, the action plugins (src sent to the host; Windows hosts through win_command),
#           the fleet report
set -uo pipefail
source "$(dirname "$0")/../support/shell_test.sh"
new_work_folder
source "$(dirname "$0")/ansible_lib.sh"

collection_copy "$1" "$work/src"
case "$2" in
    sanity) ansible_test sanity > "$work/out" 2>&1; status=$? ;;
    units) ansible_test units --num-workers 2 > "$work/out" 2>&1; status=$? ;;
    *) echo "usage: ansible_test.sh SOURCE_DIR sanity|units"; exit 2 ;;
esac
cat "$work/out"
check "ansible-test $2 passes (status $status)" '[ $status = 0 ]'
if [ "$2" = sanity ]; then
    # A test that found nothing to check would pass too: these must have run on the modules.
    check "validate-modules, pylint and pep8 ran" \
          '(for t in validate-modules pylint pep8; do grep -qx "Running sanity test \"$t\"" "$work/out" || exit 1; done)'
else
    check "the unit tests of the modules, their rules and the action plugins ran" \
          'grep -Eq "^=+ [0-9]+ passed" "$work/out" && [ "$(grep -Ec "^Unit test (modules|module_utils|controller) with Python" "$work/out")" = 3 ]'
fi
check_summary
