# -*- coding: utf-8 -*-
# GNU General Public License version 3 only (see LICENSE or https://www.gnu.org/licenses/gpl-3.0.txt)
# SPDX-License-Identifier: GPL-3.0-only
"""What the collection's action plugins share: which kind of host a task runs on, and zequpd.exe
on a Windows host driven from the controller.

A Windows host runs no Python module, so there the action plugins run zequpd.exe through
ansible.windows.win_command and apply the rules of module_utils/zeq470.py on the controller: the
same rules as the Python modules apply on a POSIX host."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from contextlib import contextmanager

from ansible_collections.zeq.firmware.plugins.module_utils.zeq470 import Zequpd, ZequpdError

WINDOWS_ZEQUPD = 'zequpd.exe'
WIN_COMMAND = 'ansible.windows.win_command'
WIN_STAT = 'ansible.windows.win_stat'
# The checksum algorithms ansible.windows.win_stat offers.
WIN_CHECKSUM_ALGORITHMS = ('md5', 'sha1', 'sha256', 'sha384', 'sha512')


def is_windows_host(action):
    """Whether the action's connection reaches a Windows host (a PowerShell shell)."""
    return bool(getattr(action._connection._shell, '_IS_WINDOWS', False))


@contextmanager
def _check_mode_lifted(task):
    """win_command will not run in check mode (it cannot tell what a command changes). zequpd's
    read-only commands must run in a check run too, so the task's check mode is lifted for them
    alone; WindowsHost.run refuses the one command that changes anything."""
    saved = task.check_mode
    task.check_mode = False
    try:
        yield
    finally:
        task.check_mode = saved


class WindowsHost:
    """A Windows host reached by an action plugin: zequpd.exe run there, and its files' checksums.

    Lives for one task run: action is the running action plugin, task_vars its variables."""

    def __init__(self, action, task_vars):
        self._action = action
        self._task_vars = task_vars

    def run(self, argv):
        """Runs argv on the host; (rc, stdout, stderr). Raises ZequpdError when it could not be
        started, and for zequpd flash in check mode (a check run sends nothing)."""
        task = self._action._task
        if task.check_mode and argv[1:2] == ['flash']:
            raise ZequpdError('a check run sends nothing: zequpd flash is not run in check mode')
        with _check_mode_lifted(task):
            result = self._action._execute_module(
                module_name=WIN_COMMAND, module_args={'argv': argv, 'output_encoding_override': 'utf-8'},
                task_vars=self._task_vars)
        if 'stdout' not in result:
            raise ZequpdError('could not run %s on the host: %s' % (argv[0], result.get('msg', 'no reason given')))
        return result.get('rc', 0), result.get('stdout') or '', result.get('stderr') or ''

    def zequpd(self, path):
        """zequpd.exe at path (the default: zequpd.exe on the host's PATH)."""
        return Zequpd(path or WINDOWS_ZEQUPD, self.run)

    def checksum(self, path, algorithm):
        """The host file's hexadecimal checksum with one of WIN_CHECKSUM_ALGORITHMS."""
        if algorithm not in WIN_CHECKSUM_ALGORITHMS:
            raise ZequpdError('checksum: a Windows host computes only %s, not %s'
                              % (', '.join(WIN_CHECKSUM_ALGORITHMS), algorithm))
        result = self._action._execute_module(
            module_name=WIN_STAT, module_args={'path': path, 'get_checksum': True, 'checksum_algorithm': algorithm},
            task_vars=self._task_vars)
        stat = result.get('stat') or {}
        if result.get('failed') or not stat.get('exists'):
            raise ZequpdError('cannot read %s for its checksum: %s' % (path, result.get('msg', 'no such file')))
        return (stat.get('checksum') or '').lower()
