# -*- coding: utf-8 -*-
# The controller's half of the module of the same name: the program (or the Debian package) comes
# over only when the host answered that it lacks it, and the reports the module brings back are
# written here, on the controller, with no module run of their own.

from __future__ import annotations

import hashlib
import os

from ansible.errors import AnsibleActionFail
from ansible.module_utils.common.text.converters import to_text
from ansible.plugins.action import ActionBase

CONTROLLER_ARGUMENTS = ("source", "source_kind", "reports_dir", "report_name")
SOURCE_KINDS = ("program", "deb")


def file_sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        for chunk in iter(lambda: file.read(1 << 20), b""):
            digest.update(chunk)
    return digest.hexdigest()


class ActionModule(ActionBase):
    # The remote temporary folder is made only when something has to come over.
    TRANSFERS_FILES = False

    def run(self, tmp=None, task_vars=None):
        result = super().run(tmp, task_vars)
        del tmp
        arguments = dict(self._task.args)
        controller = {name: arguments.pop(name, "") for name in CONTROLLER_ARGUMENTS}
        if not controller["reports_dir"] or not controller["report_name"]:
            raise AnsibleActionFail("dbupdate_run needs reports_dir and report_name")
        source = ""
        if controller["source"]:
            if controller["source_kind"] not in SOURCE_KINDS:
                raise AnsibleActionFail("dbupdate_run: source_kind must be one of %s" % ", ".join(SOURCE_KINDS))
            source = self._find_needle("files", controller["source"])
            arguments[controller["source_kind"] + "_sha256"] = file_sha256(source)
        try:
            module_result = self._execute_module("dbupdate_run", module_args=arguments, task_vars=task_vars)
            if module_result.get("needs_upload"):
                module_result = self._run_with_upload(source, arguments, task_vars)
        finally:
            self._remove_tmp_path(self._connection._shell.tmpdir)
        result.update(module_result)
        if not result.get("failed"):
            try:
                self._keep_reports(controller["reports_dir"], controller["report_name"], result)
            except OSError as error:
                result["failed"] = True
                result["msg"] = "%s; the reports could not be written in %s: %s" % (
                    result.get("message", ""), controller["reports_dir"], error)
        return result

    def _run_with_upload(self, source, arguments, task_vars):
        if self._connection._shell.tmpdir is None:
            self._make_tmp_path()
        upload = self._connection._shell.join_path(self._connection._shell.tmpdir, "upload")
        self._transfer_file(source, upload)
        self._fixup_perms2((self._connection._shell.tmpdir, upload))
        return self._execute_module("dbupdate_run", module_args=dict(arguments, upload=upload), task_vars=task_vars)

    @staticmethod
    def _keep_reports(folder, name, result):
        """Each report as the program wrote it, as REPORT_NAME-check.json and REPORT_NAME-update.json."""
        os.makedirs(folder, exist_ok=True)
        for run in ("check", "update"):
            text = result.get(run + "_report") or ""
            if text:
                with open(os.path.join(folder, "%s-%s.json" % (name, run)), "w", encoding="utf-8") as file:
                    file.write(to_text(text))
