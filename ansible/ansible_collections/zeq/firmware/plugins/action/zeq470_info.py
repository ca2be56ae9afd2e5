# -*- coding: utf-8 -*-
# GNU General Public License version 3 only (see LICENSE or https://www.gnu.org/licenses/gpl-3.0.txt)
# SPDX-License-Identifier: GPL-3.0-only
"""zeq470_info: the Python module on POSIX hosts; on Windows hosts zequpd.exe driven from here."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible.plugins.action import ActionBase
from ansible_collections.zeq.firmware.plugins.module_utils.zeq470 import INFO_ARGUMENT_SPEC, ZequpdError, info_result
from ansible_collections.zeq.firmware.plugins.plugin_utils.zeq470_action import WindowsHost, is_windows_host


class ActionModule(ActionBase):
    """Lists the host's ZEQ-470s (see the module's documentation)."""

    def run(self, tmp=None, task_vars=None):
        self._supports_check_mode = True
        result = super(ActionModule, self).run(tmp, task_vars)
        if not is_windows_host(self):
            result.update(self._execute_module(task_vars=task_vars))
            return result
        dummy, params = self.validate_argument_spec(INFO_ARGUMENT_SPEC)
        try:
            result.update(info_result(WindowsHost(self, task_vars).zequpd(params['zequpd'])))
        except ZequpdError as error:
            result.update(failed=True, msg=str(error))
        return result
