# -*- coding: utf-8 -*-
# GNU General Public License version 3 only (see LICENSE or https://www.gnu.org/licenses/gpl-3.0.txt)
# SPDX-License-Identifier: GPL-3.0-only
"""zequpd on the POSIX host a module runs on."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import os

from ansible_collections.zeq.firmware.plugins.module_utils.zeq470 import Zequpd


def zequpd_on_host(module):
    """The host's zequpd (the zequpd option, else the one on PATH), run through the module's
    run_command. Fails the module, saying how to get it, when there is none."""
    path = module.params.get('zequpd')
    if path:
        if not (os.path.isfile(path) and os.access(path, os.X_OK)):
            module.fail_json(msg='zequpd %s is not an executable file on this host' % path)
    else:
        path = module.get_bin_path('zequpd')
        if not path:
            module.fail_json(msg='zequpd is not on this host\'s PATH: install the zeq-updater package, '
                                 'or give its path with the zequpd option')
    return Zequpd(path, module.run_command)
