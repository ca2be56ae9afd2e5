# -*- coding: utf-8 -*-
# GNU General Public License version 3 only (see LICENSE or https://www.gnu.org/licenses/gpl-3.0.txt)
# SPDX-License-Identifier: GPL-3.0-only
"""The action plugins: src sent to the host, the Python module on POSIX hosts, and on Windows
hosts zequpd.exe driven through ansible.windows.win_command (a stand-in here, replying with
zequpd.exe's JSON and CR LF line ends)."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import ntpath
import posixpath
from unittest.mock import MagicMock

import pytest

from ansible_collections.zeq.firmware.plugins.action import zeq470_firmware, zeq470_info
from ansible_collections.zeq.firmware.plugins.module_utils.zeq470 import ZequpdError
from ansible_collections.zeq.firmware.plugins.plugin_utils.zeq470_action import WindowsHost
from ansible_collections.zeq.firmware.tests.unit.zequpd_replies import DEV_A, DEV_B, Replies, devices_reply

WINDOWS_FILE = r'C:\ZEQ\ZEQ470UP.upd'


class Host:
    """The managed host as the action plugin reaches it: the modules it runs (win_command and
    win_stat on Windows, the collection's own module elsewhere) and the files sent to it."""

    def __init__(self, replies, checksum='00'):
        self.replies = replies
        self.checksum = checksum
        self.win_commands = []      # (argv, the task's check mode while it ran)
        self.modules = []           # (module name, its arguments)
        self.sent = []              # (controller path, host path)
        self.task = None

    def execute_module(self, module_name=None, module_args=None, task_vars=None):
        self.modules.append((module_name, module_args))
        if module_name == 'ansible.windows.win_command':
            self.win_commands.append((module_args['argv'], self.task.check_mode))
            if module_args['argv'][0] == 'missing.exe':
                return {'failed': True, 'rc': 2, 'msg': "Failed to run: 'missing.exe': The system cannot find the file specified"}
            rc, out, err = self.replies(module_args['argv'])
            return {'rc': rc, 'stdout': out.replace('\n', '\r\n'), 'stderr': err, 'changed': True, 'failed': rc != 0}
        if module_name == 'ansible.windows.win_stat':
            return {'stat': {'exists': True, 'checksum': self.checksum}}
        return {'changed': True, 'module_ran': module_name}


def make_action(plugin, args, host, windows, check_mode=False, diff=False):
    task = MagicMock(args=args, check_mode=check_mode, diff=diff, async_val=0, action='zeq.firmware.' + plugin.__name__.rsplit('.', 1)[-1])
    connection = MagicMock()
    connection._shell._IS_WINDOWS = windows
    connection._shell.tmpdir = None
    connection._shell.join_path = ntpath.join if windows else posixpath.join
    action = plugin.ActionModule(task, connection, MagicMock(), MagicMock(), None, None)
    host.task = task
    action._execute_module = host.execute_module
    action._remove_tmp_path = MagicMock()
    action._fixup_perms2 = MagicMock()
    action._make_tmp_path = MagicMock(side_effect=lambda *a: setattr(connection._shell, 'tmpdir', '/tmp/ansible-tmp-1') or '/tmp/ansible-tmp-1')
    action._transfer_file = lambda local, remote: host.sent.append((local, remote))
    return action


# ---------------------------------------------------------------------------------------------
# Windows hosts

def test_windows_check_mode_runs_only_the_read_only_commands_with_check_mode_lifted():
    host = Host(Replies(devices=devices_reply(DEV_A, DEV_B)))
    action = make_action(zeq470_firmware, {'update_file': WINDOWS_FILE}, host, windows=True, check_mode=True, diff=True)
    result = action.run(task_vars={})
    assert result['changed'] and not result.get('failed')
    assert [(d['serial'], d['status']) for d in result['devices']] == [('ZEQ0001', 'would-update'), ('ZEQ0002', 'current')]
    assert host.win_commands == [(['zequpd.exe', 'inspect', '--json', WINDOWS_FILE], False),
                                 (['zequpd.exe', 'devices', '--json'], False)]
    assert action._task.check_mode is True
    assert result['diff']['after'] == 'ZEQ0001 at port 1-1: 1.23\nZEQ0002 at port 1-2: 1.23\n'


def test_windows_real_run_flashes_through_win_command_and_reads_its_crlf_json():
    host = Host(Replies())
    zequpd = r'C:\Program Files\ZEQ-470 Updater\zequpd.exe'
    action = make_action(zeq470_firmware, {'update_file': WINDOWS_FILE, 'zequpd': zequpd, 'verify': 30}, host, windows=True)
    result = action.run(task_vars={})
    assert result['changed'] and result['devices'][0]['status'] == 'complete'
    assert host.win_commands[-1][0] == [zequpd, 'flash', '--json', '--yes', '--all', '--if-older', '--verify', '30', WINDOWS_FILE]
    assert all(name == 'ansible.windows.win_command' for name, dummy in host.modules)


def test_windows_host_without_zequpd_fails_saying_it_could_not_run_it():
    host = Host(Replies())
    result = make_action(zeq470_info, {'zequpd': 'missing.exe'}, host, windows=True).run(task_vars={})
    assert result['failed'] and result['msg'].startswith('could not run missing.exe on the host: Failed to run')


def test_windows_checksum_is_taken_on_the_host_and_a_mismatch_sends_nothing():
    host = Host(Replies(), checksum='ABCD')
    args = {'update_file': WINDOWS_FILE, 'checksum': 'sha256:' + '0' * 64}
    result = make_action(zeq470_firmware, args, host, windows=True).run(task_vars={})
    assert result['failed'] and 'has the sha256 checksum abcd' in result['msg']
    assert host.modules[0][1] == {'path': WINDOWS_FILE, 'get_checksum': True, 'checksum_algorithm': 'sha256'}
    assert host.win_commands == []

    matching = Host(Replies(), checksum='00' * 32)
    assert make_action(zeq470_firmware, dict(args, checksum='sha256:' + '00' * 32), matching, windows=True).run(task_vars={})['changed']


def test_windows_checksum_with_an_algorithm_win_stat_lacks_fails():
    host = Host(Replies())
    result = make_action(zeq470_firmware, {'update_file': WINDOWS_FILE, 'checksum': 'sha224:00'}, host, windows=True).run(task_vars={})
    assert result['failed'] and 'only md5, sha1, sha256, sha384, sha512' in result['msg']


def test_the_windows_runner_refuses_flash_in_check_mode():
    host = Host(Replies())
    action = make_action(zeq470_firmware, {}, host, windows=True, check_mode=True)
    with pytest.raises(ZequpdError, match='check run sends nothing'):
        WindowsHost(action, {}).run(['zequpd.exe', 'flash', '--json', '--yes', '--all', WINDOWS_FILE])
    assert host.win_commands == []


def test_windows_info_lists_the_devices():
    host = Host(Replies(devices=devices_reply(DEV_A)))
    result = make_action(zeq470_info, {}, host, windows=True, check_mode=True).run(task_vars={})
    assert not result['changed'] and result['devices'][0]['port'] == '1-1'
    assert host.win_commands == [(['zequpd.exe', 'devices', '--json'], False)]


# ---------------------------------------------------------------------------------------------
# POSIX hosts: the module runs there; src is sent first.

@pytest.fixture
def update_on_controller(tmp_path):
    path = tmp_path / 'ZEQ470UP.upd'
    path.write_bytes(b'test')
    (tmp_path / 'ZEQ470UP.upd.minisig').write_text('untrusted comment: signature\n')
    return str(path)


def test_src_and_its_signature_go_to_the_tasks_temporary_folder_and_the_module_reads_them_there(update_on_controller):
    host = Host(Replies())
    args = {'src': 'ZEQ470UP.upd', 'checksum': 'sha256:9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08'}
    action = make_action(zeq470_firmware, args, host, windows=False)
    action._find_needle = MagicMock(return_value=update_on_controller)
    result = action.run(task_vars={})
    assert result == {'changed': True, 'module_ran': None}
    assert host.sent == [(update_on_controller, '/tmp/ansible-tmp-1/ZEQ470UP.upd'),
                         (update_on_controller + '.minisig', '/tmp/ansible-tmp-1/ZEQ470UP.upd.minisig')]
    assert host.modules == [(None, {'update_file': '/tmp/ansible-tmp-1/ZEQ470UP.upd', 'checksum': args['checksum']})]
    action._remove_tmp_path.assert_called_once_with('/tmp/ansible-tmp-1')


def test_src_with_another_checksum_is_not_sent(update_on_controller):
    host = Host(Replies())
    action = make_action(zeq470_firmware, {'src': 'ZEQ470UP.upd', 'checksum': 'sha256:' + '0' * 64}, host, windows=False)
    action._find_needle = MagicMock(return_value=update_on_controller)
    with pytest.raises(Exception, match='nothing was sent'):
        action.run(task_vars={})
    assert host.sent == [] and host.modules == []


def test_update_file_and_src_together_are_refused():
    host = Host(Replies())
    action = make_action(zeq470_firmware, {'src': 'a.upd', 'update_file': '/b.upd'}, host, windows=False)
    with pytest.raises(Exception, match='mutually exclusive'):
        action.run(task_vars={})
    assert host.modules == []
