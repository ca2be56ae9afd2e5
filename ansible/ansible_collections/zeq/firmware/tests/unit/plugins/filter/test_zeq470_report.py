# -*- coding: utf-8 -*-
# GNU General Public License version 3 only (see LICENSE or https://www.gnu.org/licenses/gpl-3.0.txt)
# SPDX-License-Identifier: GPL-3.0-only
"""The fleet report's table."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible_collections.zeq.firmware.plugins.filter.zeq470_report import zeq470_report


def device(serial, port, before, after, status, reason=None):
    return {'serial': serial, 'port': port, 'version_before': before, 'version_after': after, 'status': status,
            'reason': reason, 'failed': reason is not None}


def test_one_line_per_device_and_per_host_without_one_in_the_hosts_order():
    hostvars = {
        'studio-1': {'zeq_update': {'changed': True, 'devices': [device('ZEQ0001', '1-1', '1.02', '1.23', 'complete'),
                                                                 device('ZEQ0002', '1-2', '1.23', '1.23', 'current')]}},
        'studio-2': {'zeq_update': {'failed': True, 'devices': [device('ZEQ0007', '1-4', '1.02', None, 'failed', 'the update failed')]}},
        'studio-3': {'zeq_update': {'changed': False, 'devices': [], 'msg': 'no ZEQ-470 attached'}},
        'lab-pc': {'zeq_update': {'failed': True, 'msg': 'zequpd is not on this host\'s PATH'}},
        'offline': {},
    }
    lines = zeq470_report(['studio-1', 'studio-2', 'studio-3', 'lab-pc', 'offline'], hostvars, 'zeq_update')
    assert lines == [
        'host      port  serial   before  after  status    reason',
        'studio-1  1-1   ZEQ0001  1.02    1.23   complete',
        'studio-1  1-2   ZEQ0002  1.23    1.23   current',
        'studio-2  1-4   ZEQ0007  1.02    -      failed    the update failed',
        'studio-3  -     -        -       -      none      no ZEQ-470 attached',
        'lab-pc    -     -        -       -      failed    zequpd is not on this host\'s PATH',
        'offline   -     -        -       -      not run   the host did not reach the update',
    ]
