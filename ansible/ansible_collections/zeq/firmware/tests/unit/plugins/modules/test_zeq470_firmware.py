# -*- coding: utf-8 -*-
# GNU General Public License version 3 only (see LICENSE or https://www.gnu.org/licenses/gpl-3.0.txt)
# SPDX-License-Identifier: GPL-3.0-only
"""The Python modules on a POSIX host: finding zequpd, the checksum, and what they hand to
exit_json / fail_json. zequpd is a stand-in (run_command is replaced)."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json

import pytest

from ansible.module_utils import basic
from ansible.module_utils.common.text.converters import to_bytes
from ansible_collections.zeq.firmware.plugins.modules import zeq470_firmware, zeq470_info
from ansible_collections.zeq.firmware.tests.unit.zequpd_replies import DEV_A, Replies, devices_reply, flash_reply, result_line


class Exited(Exception):
    """exit_json or fail_json was called: args holds the result, failed whether it failed."""

    def __init__(self, result, failed):
        super(Exited, self).__init__(result)
        self.result = result
        self.failed = failed


@pytest.fixture
def module_run(monkeypatch):
    """module_run(main, args, replies, check_mode=False, zequpd='/usr/bin/zequpd') -> Exited."""
    def exit_json(self, **result):
        raise Exited(result, False)

    def fail_json(self, **result):
        raise Exited(result, True)

    monkeypatch.setattr(basic.AnsibleModule, 'exit_json', exit_json)
    monkeypatch.setattr(basic.AnsibleModule, 'fail_json', fail_json)

    def run(main, args, replies, check_mode=False, zequpd='/usr/bin/zequpd'):
        args = dict(args, _ansible_check_mode=check_mode)
        monkeypatch.setattr(basic, '_ANSIBLE_ARGS', to_bytes(json.dumps({'ANSIBLE_MODULE_ARGS': args})))
        monkeypatch.setattr(basic.AnsibleModule, 'get_bin_path', lambda self, name, *a, **k: zequpd)
        monkeypatch.setattr(basic.AnsibleModule, 'run_command', lambda self, argv, *a, **k: replies(argv))
        with pytest.raises(Exited) as exited:
            main()
        return exited.value

    return run


def test_zequpd_missing_from_path_fails_saying_how_to_get_it(module_run):
    replies = Replies()
    exited = module_run(zeq470_firmware.main, {'update_file': '/srv/ZEQ470UP.upd'}, replies, zequpd=None)
    assert exited.failed and 'install the zeq-updater package' in exited.result['msg']
    assert replies.calls == []


def test_a_zequpd_path_that_is_no_program_fails(module_run, tmp_path):
    exited = module_run(zeq470_info.main, {'zequpd': str(tmp_path / 'zequpd')}, Replies())
    assert exited.failed and 'is not an executable file' in exited.result['msg']


def test_a_checksum_mismatch_fails_before_zequpd_runs(module_run, tmp_path):
    update = tmp_path / 'ZEQ470UP.upd'
    update.write_bytes(b'test')
    replies = Replies()
    exited = module_run(zeq470_firmware.main, {'update_file': str(update), 'checksum': 'sha256:' + '0' * 64}, replies)
    assert exited.failed and 'nothing was sent' in exited.result['msg']
    assert replies.calls == []


def test_src_without_the_action_plugin_is_refused(module_run):
    exited = module_run(zeq470_firmware.main, {'src': 'files/ZEQ470UP.upd'}, Replies())
    assert exited.failed and 'action' in exited.result['msg']


def test_check_mode_reaches_the_module_and_runs_no_flash(module_run):
    replies = Replies()
    exited = module_run(zeq470_firmware.main, {'update_file': '/srv/ZEQ470UP.upd'}, replies, check_mode=True)
    assert not exited.failed and exited.result['changed']
    assert exited.result['devices'][0]['status'] == 'would-update'
    assert replies.commands() == ['inspect', 'devices']


def test_a_failing_device_reaches_fail_json_with_the_per_device_results(module_run):
    replies = Replies(flash=flash_reply(result_line(DEV_A, 'failed', reason='the update failed: start: no reply', exit_code=1)))
    exited = module_run(zeq470_firmware.main, {'update_file': '/srv/ZEQ470UP.upd'}, replies)
    assert exited.failed and 'ZEQ0001 at port 1-1: the update failed: start: no reply' in exited.result['msg']
    assert exited.result['devices'][0]['status'] == 'failed' and 'failed' not in exited.result


def test_garbage_from_zequpd_fails_the_module(module_run):
    exited = module_run(zeq470_firmware.main, {'update_file': '/srv/ZEQ470UP.upd'}, Replies(flash=(1, 'Segmentation fault', '')))
    assert exited.failed and 'printed no result' in exited.result['msg']


def test_info_lists_the_devices(module_run):
    exited = module_run(zeq470_info.main, {}, Replies(devices=devices_reply(DEV_A)))
    assert not exited.failed and not exited.result['changed']
    assert exited.result['devices'][0]['serial'] == 'ZEQ0001'
