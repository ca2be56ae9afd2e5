# -*- coding: utf-8 -*-
# GNU General Public License version 3 only (see LICENSE or https://www.gnu.org/licenses/gpl-3.0.txt)
# SPDX-License-Identifier: GPL-3.0-only
"""zeq470_firmware: copies src to the host, then runs the Python module on POSIX hosts; on
Windows hosts it drives zequpd.exe from here with the module's own rules."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import os

from ansible.errors import AnsibleActionFail
from ansible.plugins.action import ActionBase
from ansible_collections.zeq.firmware.plugins.module_utils.zeq470 import (
    FIRMWARE_ARGUMENT_SPEC, FIRMWARE_EXCLUSIVE, FIRMWARE_ONE_OF, SIGNATURE_SUFFIX, ZequpdError, checksum_problem,
    file_digest, firmware_result)
from ansible_collections.zeq.firmware.plugins.plugin_utils.zeq470_action import WindowsHost, is_windows_host


class ActionModule(ActionBase):
    """Updates the host's ZEQ-470s (see the module's documentation)."""

    TRANSFERS_FILES = True

    def run(self, tmp=None, task_vars=None):
        self._supports_check_mode = True
        result = super(ActionModule, self).run(tmp, task_vars)
        dummy, params = self.validate_argument_spec(
            FIRMWARE_ARGUMENT_SPEC, mutually_exclusive=FIRMWARE_EXCLUSIVE, required_one_of=FIRMWARE_ONE_OF)
        module_args = dict(self._task.args)
        try:
            if params['src']:
                module_args.pop('src')
                module_args['update_file'] = params['update_file'] = self._send_update_file(params)
            if is_windows_host(self):
                result.update(self._update_windows_host(params, task_vars))
            else:
                result.update(self._execute_module(module_args=module_args, task_vars=task_vars))
        except ZequpdError as error:
            result.update(failed=True, msg=str(error))
        finally:
            self._remove_tmp_path(self._connection._shell.tmpdir)
        return result

    def _send_update_file(self, params):
        """Copies the controller's src (and its signature, when there is one) into the task's
        temporary folder on the host, after checking its checksum; returns its path there."""
        local = self._find_needle('files', params['src'])
        if params['checksum']:
            problem = checksum_problem(local, params['checksum'], file_digest)
            if problem:
                raise AnsibleActionFail(problem)
        shell = self._connection._shell
        tmpdir = shell.tmpdir or self._make_tmp_path()
        remote = shell.join_path(tmpdir, os.path.basename(local))
        sent = [remote]
        self._transfer_file(local, remote)
        if os.path.isfile(local + SIGNATURE_SUFFIX):
            self._transfer_file(local + SIGNATURE_SUFFIX, remote + SIGNATURE_SUFFIX)
            sent.append(remote + SIGNATURE_SUFFIX)
        self._fixup_perms2([tmpdir] + sent)
        return remote

    def _update_windows_host(self, params, task_vars):
        """The module's work on a Windows host, through zequpd.exe there."""
        host = WindowsHost(self, task_vars)
        if params['checksum']:
            problem = checksum_problem(params['update_file'], params['checksum'], host.checksum)
            if problem:
                return {'failed': True, 'msg': problem}
        return firmware_result(host.zequpd(params['zequpd']), params, self._task.check_mode, self._task.diff)
