#!/usr/bin/env bash
# ansible_lib.sh: what the collection's tests share (source it; bash, after
# tests/support/shell_test.sh and new_work_folder). Ansible's state (its temporary files,
# ansible-test's environments, ansible-lint's cache) goes under $work/home, never into the user's
# home, and nothing reaches the network.
#
#   ansible_python                the Python that ansible-test runs on (its #! line), in $python
#   collection_copy SOURCE DIR    a clean copy of the repository's collection as
#                                 DIR/ansible_collections/zeq/firmware (no tests/output, no caches)
#   ansible_test ARGS...          ansible-test ARGS with the system's Python packages for its
#                                 environments (ansible_test_offline.py), run from the copy's
#                                 collection folder (collection_copy first)
ansible_lib_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

export HOME=$work/home
mkdir -p "$HOME"
export ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_NOCOWS=1
export ANSIBLE_LOCAL_TEMP=$work/home/.ansible/tmp ANSIBLE_REMOTE_TEMP=$work/home/.ansible/tmp
export ANSIBLE_GALAXY_SERVER=http://127.0.0.1:9/ ANSIBLE_GALAXY_DISABLE_GPG_VERIFY=1

ansible_python()
{
    local tool
    tool=$(command -v ansible-test) || { echo "ansible-test is not installed (scripts/deps.sh: ansible-core)"; return 1; }
    python=$(head -n 1 "$tool" | sed 's/^#! *//; s/ .*//')
    [ -x "$python" ] || { echo "ansible-test's Python $python is not there"; return 1; }
}

collection=
collection_copy()
{
    local source=$1/ansible/ansible_collections/zeq/firmware
    collection=$2/ansible_collections/zeq/firmware
    mkdir -p "$collection"
    (cd "$source" && tar --exclude=tests/output --exclude=__pycache__ --exclude='*.tar.gz' -cf - .) | (cd "$collection" && tar -xf -)
}

ansible_test()
{
    ansible_python || return 1
    local version
    version=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')
    (cd "$collection" && "$python" "$ansible_lib_here/ansible_test_offline.py" "$@" --local \
        --python "$version" --python-interpreter "$python" --color no)
}
