# -*- coding: utf-8 -*-
# The controller's half of the module of the same name: the program (or the Debian package) comes
# over only when the host answered that it lacks it, the reports the module brings back are written
# here, on the controller, with no module run of their own, and a run that did not succeed fails
# the task with the outcome and the program's own words.

from __future__ import annotations

import base64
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
            # Only without pipelining is there one, for the module's own files.
            self._remove_tmp_path(self._connection._shell.tmpdir)
        result.update(module_result)
        if result.get("failed"):
            return result
        try:
            kept = self._keep_reports(controller["reports_dir"], controller["report_name"], result)
        except OSError as error:
            result["failed"] = True
            result["msg"] = "%s; the reports could not be written in %s: %s" % (
                result["message"], controller["reports_dir"], error)
            return result
        if result["state"] == "failed":
            # What a person reads first: the outcome, the program's words, and where the report is.
            result["failed"] = True
            result["msg"] = result.pop("message")
            if result["failed_run"] in kept:
                result["msg"] += " - report " + kept[result["failed_run"]]
        return result

    def _run_with_upload(self, source, arguments, task_vars):
        # In the module's arguments rather than through a temporary folder of the host's: one round
        # trip instead of four (the folder, the file, its rights, its removal).
        with open(source, "rb") as file:
            content = base64.b64encode(file.read()).decode("ascii")
        return self._execute_module("dbupdate_run", module_args=dict(arguments, upload_base64=content),
                                    task_vars=task_vars)

    @staticmethod
    def _keep_reports(folder, name, result):
        """Writes each report as the program wrote it, as NAME-check.json and NAME-update.json, and
        takes its text out of the result; returns the paths by run."""
        os.makedirs(folder, exist_ok=True)
        kept = {}
        for run in ("check", "update"):
            text = result.pop(run + "_report", "")
            if text:
                kept[run] = os.path.join(folder, "%s-%s.json" % (name, run))
                with open(kept[run], "w", encoding="utf-8") as file:
                    file.write(to_text(text))
        return kept
