"""ansible_test_offline.py ARGS...: runs ansible-test ARGS without PyPI.

ansible-test runs each sanity test in a virtual environment of its own, into which it installs the
test's pinned requirements with pip from PyPI. Offline that cannot work, so here each of those
environments is made with the system's site packages instead (Debian's pylint, pycodestyle,
voluptuous, yamllint, PyYAML, Jinja2, ...) and nothing is installed into it: the tests run with the
tools as the distribution ships them. ansible-test keeps its environments under
~/.ansible/test/venv; the caller sets HOME to keep them out of the user's.

One consequence: the import test's environment sees every package of the system, so it cannot find
an import of a library that the system has but a managed host may lack. Everything else is as
ansible-test does it. Run with the Python that ansible-test itself runs on."""

import sys

# pylint: disable=protected-access,import-error
import ansible_test._internal.commands.sanity as sanity
from ansible_test._internal import main as cli_main

make_environment = sanity.create_virtual_environment


def environment_with_system_packages(args, python, path, system_site_packages=False, pip=False):
    """The test's environment, seeing the system's packages, without pip."""
    del system_site_packages, pip
    return make_environment(args, python, path, system_site_packages=True, pip=False)


def install_nothing(args, python, commands, connection):
    """In place of pip: the requirements come from the system's packages."""
    del args, python, commands, connection


sanity.create_virtual_environment = environment_with_system_packages
sanity.run_pip = install_nothing

if __name__ == '__main__':
    cli_main(sys.argv)
