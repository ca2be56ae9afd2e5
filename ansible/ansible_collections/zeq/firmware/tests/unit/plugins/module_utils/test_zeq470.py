# -*- coding: utf-8 -*-
# GNU General Public License version 3 only (see LICENSE or https://www.gnu.org/licenses/gpl-3.0.txt)
# SPDX-License-Identifier: GPL-3.0-only
"""The modules' rules, fed with zequpd's JSON as it prints it for several devices at once."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import re

import pytest

from ansible_collections.zeq.firmware.plugins.module_utils import zeq470
from ansible_collections.zeq.firmware.tests.unit.zequpd_replies import (
    DEV_A, DEV_B, DEV_C, Replies, devices_reply, flash_reply, inspect_reply, result_line)

FILE = '/srv/ZEQ470UP.upd'


def params(**overrides):
    """The module's parameters with its defaults."""
    values = {'update_file': FILE, 'devices': [], 'allow_older': False, 'verify': 60,
              'require_signature': False, 'key': []}
    values.update(overrides)
    return values


def run(replies, check_mode=False, want_diff=False, **overrides):
    return zeq470.firmware_result(zeq470.Zequpd('zequpd', replies), params(**overrides), check_mode, want_diff)


def statuses(result):
    return [(d['serial'], d['status']) for d in result['devices']]


# ---------------------------------------------------------------------------------------------
# zequpd devices --json

@pytest.mark.parametrize('reply, expected', [
    (devices_reply(), []),
    ((4, '', 'zequpd: no ZEQ-470 is attached\n'), []),
    (devices_reply(DEV_A), [('ZEQ0001', '1-1', '1.02', 102)]),
    (devices_reply(DEV_A, DEV_B, DEV_C), [('ZEQ0001', '1-1', '1.02', 102), ('ZEQ0002', '1-2', '1.23', 123),
                                          ('ZEQ0003', '1-3', '1.30', 130)]),
    # zequpd.exe on Windows: CR LF line ends.
    ((0, devices_reply(DEV_A)[1].replace('\n', '\r\n'), ''), [('ZEQ0001', '1-1', '1.02', 102)]),
    ((0, json.dumps({'devices': [DEV_A]}, indent=2), ''), [('ZEQ0001', '1-1', '1.02', 102)]),
], ids=['none', 'none-exit-4', 'one', 'several', 'crlf', 'indented'])
def test_devices_lists_what_zequpd_reports(reply, expected):
    devices = zeq470.Zequpd('zequpd', Replies(devices=reply)).devices()
    assert [(d['serial'], d['port'], d['version'], d['version_number']) for d in devices] == expected


@pytest.mark.parametrize('reply', [
    (0, 'ZEQ-470 at /dev/hidraw3, firmware 1.02\n', ''),
    (0, '{"devices": "many"}\n', ''),
    (1, '', 'zequpd: unknown option --json\n'),
], ids=['text', 'wrong-shape', 'old-zequpd'])
def test_devices_refuses_anything_but_its_json(reply):
    with pytest.raises(zeq470.ZequpdError, match='printed no device list'):
        zeq470.Zequpd('zequpd', Replies(devices=reply)).devices()


def test_a_release_given_as_a_number_reads_as_its_text():
    devices = zeq470.Zequpd('zequpd', Replies(devices=devices_reply(dict(DEV_A, release=258)))).devices()
    assert devices[0]['release'] == '0x0102'


def test_info_result_is_never_changed():
    result = zeq470.info_result(zeq470.Zequpd('zequpd', Replies(devices=devices_reply(DEV_A))))
    assert result['changed'] is False
    assert result['devices'][0]['access'] == 'granted'


# ---------------------------------------------------------------------------------------------
# The update file

def test_an_invalid_update_file_fails_before_any_device_is_asked():
    replies = Replies(inspect=inspect_reply(valid=False, problem='section 5: CRC does not match the data'))
    result = run(replies)
    assert result['failed'] and 'section 5: CRC does not match the data' in result['msg']
    assert replies.commands() == ['inspect']


@pytest.mark.parametrize('reply, match', [
    ((9, '{"exit": 9, "file": "/srv/ZEQ470UP.upd", "reason": "cannot read /srv/ZEQ470UP.upd: not found", '
         '"status": "unreadable-file"}\n', 'zequpd: cannot read /srv/ZEQ470UP.upd: not found\n'),
     r'could not inspect /srv/ZEQ470UP.upd \(exit status 9\): cannot read /srv/ZEQ470UP.upd: not found$'),
    ((2, '', 'zequpd: unknown command inspect\n'), r'\(exit status 2\): zequpd: unknown command inspect$'),
    ((0, '{"valid": true, "version": 123}\n', ''), 'no versionNumber'),
], ids=['unreadable', 'no-json', 'old-inspect'])
def test_an_unusable_inspect_reply_is_an_error(reply, match):
    with pytest.raises(zeq470.ZequpdError, match=match):
        run(Replies(inspect=reply))


@pytest.mark.parametrize('options, argv', [
    ({'require_signature': True}, ['verify', FILE]),
    ({'key': ['/etc/a.pub', '/etc/b.pub']}, ['verify', '--key', '/etc/a.pub', '--key', '/etc/b.pub', FILE]),
], ids=['build-keys', 'named-keys'])
def test_a_signature_is_verified_before_anything_is_sent(options, argv):
    refused = Replies(verify=(1, '', 'zequpd: /srv/ZEQ470UP.upd: no signature from a trusted key\n'))
    with pytest.raises(zeq470.ZequpdError, match='no signature from a trusted key'):
        run(refused, **options)
    assert refused.calls[-1][1:] == argv
    assert 'flash' not in refused.commands()

    accepted = Replies(flash=flash_reply(result_line(DEV_A, 'complete', after='1.23', verified=True)))
    assert run(accepted, **options)['changed']
    assert accepted.commands() == ['inspect', 'verify', 'flash']


# ---------------------------------------------------------------------------------------------
# Check mode: only inspect and devices run; the plan says what the real run would do.

@pytest.mark.parametrize('allow_older, device, status, failed', [
    (False, DEV_A, 'would-update', False),           # 1.02 < 1.23
    (False, DEV_B, 'current', False),                # 1.23
    (False, DEV_C, 'newer', False),                  # 1.30
    (True, DEV_B, 'would-update', False),
    (True, DEV_C, 'would-update', False),
    (False, dict(DEV_A, access='denied', problem='may not open /dev/hidraw1'), 'no-access', True),
    (False, dict(DEV_A, access='in use'), 'in-use', True),
    (False, dict(DEV_B, access='denied'), 'current', False),   # nothing to send: access does not matter
    (False, dict(DEV_A, access='pending'), 'would-update', False),
], ids=['older', 'equal', 'newer', 'equal-allow-older', 'newer-allow-older', 'denied', 'in-use',
        'equal-denied', 'pending'])
def test_check_mode_plans_each_device(allow_older, device, status, failed):
    replies = Replies(devices=devices_reply(device))
    result = run(replies, check_mode=True, allow_older=allow_older)
    assert statuses(result) == [(device['serial'], status)]
    assert result['changed'] is (status == 'would-update')
    assert bool(result.get('failed')) is failed
    assert result['devices'][0]['version_after'] == ('1.23' if status == 'would-update' else device['version'])
    assert replies.commands() == ['inspect', 'devices']


def test_check_mode_on_several_devices_reports_what_would_change_and_sends_nothing():
    replies = Replies(devices=devices_reply(DEV_A, DEV_B, DEV_C))
    result = run(replies, check_mode=True, want_diff=True)
    assert result['changed'] and not result.get('failed')
    assert statuses(result) == [('ZEQ0001', 'would-update'), ('ZEQ0002', 'current'), ('ZEQ0003', 'newer')]
    assert result['msg'] == '1 of 3 ZEQ-470s would be updated to 1.23, 1 already at it, 1 newer (check mode: nothing was sent)'
    assert result['diff']['before'] == 'ZEQ0001 at port 1-1: 1.02\nZEQ0002 at port 1-2: 1.23\nZEQ0003 at port 1-3: 1.30\n'
    assert result['diff']['after'] == 'ZEQ0001 at port 1-1: 1.23\nZEQ0002 at port 1-2: 1.23\nZEQ0003 at port 1-3: 1.30\n'
    assert 'flash' not in replies.commands()


@pytest.mark.parametrize('selectors, chosen, unmatched', [
    (['port:1-2'], ['ZEQ0002'], []),
    (['serial:ZEQ0003', 'port:1-1'], ['ZEQ0001', 'ZEQ0003'], []),
    (['/dev/hidraw2'], ['ZEQ0002'], []),
    (['path:/dev/hidraw1'], ['ZEQ0001'], []),
    (['serial:ZEQ0009', 'port:1-1'], ['ZEQ0001'], ['serial:ZEQ0009']),
    (['port:1'], [], ['port:1']),
], ids=['port', 'serial-and-port', 'bare-path', 'path', 'one-unmatched', 'prefix-is-no-match'])
def test_selectors_choose_devices_as_zequpd_does(selectors, chosen, unmatched):
    got, missing = zeq470.select_devices([zeq470.normalize_device(d) for d in (DEV_A, DEV_B, DEV_C)], selectors)
    assert [d['serial'] for d in got] == chosen
    assert missing == unmatched


def test_check_mode_fails_for_a_selector_that_matches_no_device():
    result = run(Replies(devices=devices_reply(DEV_A)), check_mode=True, devices=['serial:ZEQ0009'])
    assert result['failed'] and result['msg'] == 'no attached ZEQ-470 matches serial:ZEQ0009'


def test_check_mode_with_no_device_attached_is_neither_changed_nor_failed():
    result = run(Replies(devices=(4, '', '')), check_mode=True)
    assert result['devices'] == [] and not result['changed'] and not result.get('failed')
    assert result['msg'] == 'no ZEQ-470 attached'


# ---------------------------------------------------------------------------------------------
# The real run: one zequpd flash for all selected devices.

@pytest.mark.parametrize('options, argv', [
    ({}, ['flash', '--json', '--yes', '--all', '--if-older', '--verify', '60', FILE]),
    ({'devices': ['port:1-1', 'serial:ZEQ0002']},
     ['flash', '--json', '--yes', '--device', 'port:1-1', '--device', 'serial:ZEQ0002', '--if-older', '--verify', '60', FILE]),
    ({'allow_older': True, 'verify': 0}, ['flash', '--json', '--yes', '--all', '--verify', '0', FILE]),
], ids=['all', 'selected', 'allow-older-no-verify'])
def test_one_flash_runs_for_the_selected_devices(options, argv):
    replies = Replies(flash=flash_reply(result_line(DEV_A, 'complete', after='1.23', verified=options.get('verify') != 0 or None)))
    run(replies, **options)
    assert replies.commands() == ['inspect', 'flash']
    assert replies.calls[-1][1:] == argv


def test_several_devices_updated_report_changed_with_each_result_and_the_diff():
    replies = Replies(flash=flash_reply(
        result_line(DEV_A, 'complete', after='1.23', verified=True),
        result_line(DEV_B, 'current'),
        result_line(DEV_C, 'newer')))
    result = run(replies, want_diff=True)
    assert result['changed'] and not result.get('failed')
    assert statuses(result) == [('ZEQ0001', 'complete'), ('ZEQ0002', 'current'), ('ZEQ0003', 'newer')]
    assert [d['version_after'] for d in result['devices']] == ['1.23', '1.23', '1.30']
    assert result['msg'] == '1 of 3 ZEQ-470s updated to 1.23, 1 already at it, 1 newer'
    assert result['diff']['after'].splitlines()[0] == 'ZEQ0001 at port 1-1: 1.23'
    assert result['summary']['exit'] == 0


def test_a_second_run_with_every_device_current_is_not_changed():
    replies = Replies(flash=flash_reply(result_line(DEV_B, 'current'), result_line(dict(DEV_A, serial='ZEQ0004'), 'current')))
    result = run(replies)
    assert not result['changed'] and not result.get('failed')


@pytest.mark.parametrize('line, verify, reason', [
    (result_line(DEV_B, 'failed', reason='the update failed: section 3, block 3 of 24: the device answered 0xFD where 0xF9 was expected',
                 exit_code=1), 60, 'the update failed: section 3, block 3 of 24'),
    (result_line(DEV_B, 'failed', reason='the device reports 1.02 after the update', exit_code=11), 60,
     'the device reports 1.02 after the update'),
    (result_line(DEV_B, 'complete', after=None, verified=False), 60,
     'the device did not come back with version 1.23 within 60 s'),
    (result_line(DEV_B, 'in-use', reason=None, exit_code=6), 60, 'zequpd reports in-use (exit status 6 ('),
    (result_line(DEV_B, 'gone', reason='the device went before the update started', exit_code=4), 60, 'the device went'),
], ids=['transfer-failed', 'old-version-after', 'not-verified', 'in-use-without-reason', 'gone'])
def test_a_failing_device_fails_the_task_with_its_reason_while_the_other_is_updated(line, verify, reason):
    replies = Replies(flash=flash_reply(result_line(DEV_A, 'complete', after='1.23', verified=True), line))
    result = run(replies, verify=verify, want_diff=True)
    assert result['failed'] and result['changed']
    assert result['msg'].startswith('1 of 2 ZEQ-470s failed: ZEQ0002 at port 1-2: ')
    assert reason in result['msg']
    assert [d['failed'] for d in result['devices']] == [False, True]
    assert reason in result['devices'][1]['reason']


def test_a_device_that_does_not_verify_is_no_failure_with_verify_0():
    result = run(Replies(flash=flash_reply(result_line(DEV_A, 'complete', after='1.23', verified=None))), verify=0)
    assert result['changed'] and not result.get('failed')


def test_a_failed_transfer_leaves_the_version_after_unknown_in_the_diff():
    replies = Replies(flash=flash_reply(result_line(DEV_A, 'failed', reason='the update failed: start: no reply', exit_code=1)))
    result = run(replies, want_diff=True)
    assert not result['changed'] and result['failed']
    assert result['diff']['after'] == 'ZEQ0001 at port 1-1: unknown\n'


@pytest.mark.parametrize('selectors, failed, msg', [
    ([], False, 'no ZEQ-470 attached'),
    (['serial:ZEQ0009'], True, 'no attached ZEQ-470 matches serial:ZEQ0009'),
], ids=['all', 'selected'])
def test_no_device_attached(selectors, failed, msg):
    result = run(Replies(flash=flash_reply(exit_code=4)), devices=selectors)
    assert bool(result.get('failed')) is failed and result['msg'] == msg and not result['changed']


@pytest.mark.parametrize('reply, match', [
    (flash_reply(exit_code=3, stderr='zequpd: ZEQ470UP.upd: no signature from a trusted key\n'),
     r'exit status 3 \(not a valid update file.*: zequpd: ZEQ470UP.upd: no signature from a trusted key'),
    (flash_reply(exit_code=2, stderr='zequpd: unknown option --all\n'), 'exit status 2'),
    # A zequpd without the bench's options: its own result line, with no device.
    ((2, '{"bytes":0,"event":"result","exit":2,"packets":0,"reason":"unknown option --all","seconds":0.0,"status":"usage"}\n',
      'zequpd: unknown option --all\n'), r'exit status 2 \(bad usage\): unknown option --all$'),
], ids=['invalid-file', 'usage', 'usage-result-line'])
def test_a_flash_that_fails_for_no_device_fails_with_its_exit_status(reply, match):
    result = run(Replies(flash=reply))
    assert result['failed'] and not result['changed']
    assert re.search(match, result['msg'])


@pytest.mark.parametrize('reply', [
    (0, 'Update complete: 1,050,000 bytes in 1,038 packets, 2.8 s\n', ''),
    (139, '{"event": "found", "path": "/dev/hidraw1"}\n{"event": "progr', 'Segmentation fault\n'),
], ids=['text', 'cut-short'])
def test_flash_output_without_result_or_summary_is_an_error(reply):
    with pytest.raises(zeq470.ZequpdError, match='printed no result'):
        run(Replies(flash=reply))


def test_lines_other_than_result_and_summary_are_ignored():
    stdout = '\n'.join([
        '{"event": "found", "device": {"path": "/dev/hidraw1"}, "deviceVersion": "1.02"}',
        'not json at all',
        '[1, 2]',
        flash_reply(result_line(DEV_A, 'complete', after='1.23', verified=True))[1],
    ])
    result = run(Replies(flash=(0, stdout, '')))
    assert statuses(result) == [('ZEQ0001', 'complete')] and result['changed']


def test_negative_verify_is_refused():
    with pytest.raises(zeq470.ZequpdError, match='0 or more'):
        run(Replies(), verify=-1)


# ---------------------------------------------------------------------------------------------
# Checksums

@pytest.mark.parametrize('text, expected', [
    ('sha256:ABCDEF01', ('sha256', 'abcdef01')),
    (' SHA1 : 0a ', ('sha1', '0a')),
])
def test_parse_checksum(text, expected):
    assert zeq470.parse_checksum(text) == expected


@pytest.mark.parametrize('text, match', [
    ('abcdef', 'ALGORITHM:HEX'),
    ('sha256:', 'ALGORITHM:HEX'),
    ('crc99:00', 'unknown algorithm crc99'),
    ('sha256:xyz', 'not hexadecimal'),
])
def test_parse_checksum_refuses(text, match):
    with pytest.raises(ValueError, match=match):
        zeq470.parse_checksum(text)


def test_checksum_problem(tmp_path):
    path = tmp_path / 'ZEQ470UP.upd'
    path.write_bytes(b'test')
    good = 'sha256:9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08'
    assert zeq470.checksum_problem(str(path), good, zeq470.file_digest) is None
    problem = zeq470.checksum_problem(str(path), 'sha256:' + '0' * 64, zeq470.file_digest)
    assert 'has the sha256 checksum 9f86d0' in problem and 'nothing was sent' in problem
