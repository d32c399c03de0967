#!/usr/bin/python
# -*- coding: utf-8 -*-
# The role's work on a Linux host in one module run: the program's installation where it changed,
# the check, the look in the record of applied packages, the update and the record's new entry. One
# run costs one round trip (two when the program has to come over, which the action plugin of the
# same name brings), and the record is written here, on the host, right after the program ends with
# an update: a run that completes is recorded even when the controller is gone by then.

from __future__ import annotations

DOCUMENTATION = r"""
---
module: dbupdate_run
short_description: Check and update a client database with dbupdate, once per package
description:
  - Runs C(dbupdate --check) on the database, looks the package and the database up in the host's
    record of applied packages, and, unless the package is already applied or check mode is on, runs
    the update and adds the package to the record as soon as the update ends with status 0.
  - Returns the text of each report, for the controller to keep, and a message for a person.
options:
  program:
    description: Where the program is on the host (for a Debian package, where the package puts it).
    type: path
    required: true
  program_sha256:
    description: The SHA-256 of the program file the host must have at I(program).
    type: str
  deb_sha256:
    description: The SHA-256 of the Debian package the host must have installed (kept in I(state_dir)).
    type: str
  upload_base64:
    description:
      - The file of I(program_sha256) or I(deb_sha256) in base64, sent when the module answered
        C(needs_upload). Installed, or in check mode only run from a temporary folder.
    type: str
  database:
    description: The database file.
    type: str
    required: true
  backup:
    description: Whether the backup made before the update stays beside the database.
    type: str
    choices: [keep, delete]
    default: keep
  environment:
    description: Environment of the program's runs.
    type: dict
    default: {}
  state_dir:
    description: The folder of the record of applied packages (applied.json).
    type: path
    required: true
  check_must_pass:
    description: false lets the update run after a check that ended with script errors (status 10).
    type: bool
    default: true
author: dbupdate developers
"""

RETURN = r"""
needs_upload:
  description: The host lacks the program or package named by its SHA-256; nothing else was done.
  type: bool
  returned: always
state:
  description: already_applied, would_update, updated or failed.
  type: str
  returned: always
message:
  description: What a person reads first; for a failure, the outcome's name, status and the program's error text.
  type: str
  returned: always
failed_run:
  description: The run whose report explains a failure (check or update), empty otherwise.
  type: str
  returned: always
check_report:
  description: The text of the check's report, empty when the program wrote none.
  type: str
  returned: always
update_report:
  description: The text of the update's report, empty when there was no update or it wrote none.
  type: str
  returned: always
"""

import base64
import hashlib
import json
import os
import re
import shutil
import tempfile

from ansible.module_utils.basic import AnsibleModule

RECORD_NAME = "applied.json"
PACKAGE_NAME = "dbupdate.deb"


class RunFailure(Exception):
    def __init__(self, run, message):
        super().__init__(message)
        self.run = run
        self.message = message


def run_program(module, program, run, arguments, report_path):
    """Runs the program; returns (status, report text, report)."""
    argv = [program, "--database", module.params["database"]] + arguments + [
        "--report", report_path]
    environment = {name: str(value) for name, value in module.params["environment"].items()}
    try:
        status, _, errors = module.run_command(argv, environ_update=environment, handle_exceptions=False)
    except OSError as error:
        raise RunFailure(run, "%s of %s did not start: %s" % (run, module.params["database"], error))
    try:
        with open(report_path, encoding="utf-8") as file:
            text = file.read()
        return status, text, json.loads(text)
    except (OSError, ValueError):
        raise RunFailure(run, "%s of %s ended with status %s and no report: %s"
                         % (run, module.params["database"], status, errors.strip()))


def why(run, database, report):
    """The outcome's name and the program's own words, on one line."""
    error = report["error"]
    text = re.sub(r"\s*[\r\n]+\s*", " / ", error["text"] or "")
    where = ""
    if error["step"]:
        where = "step " + error["step"]
        if error["block"] is not None:
            where += ", block %s" % error["block"]
    detail = (": " + text if text else "") + (" [" + where + "]" if where else "")
    return "%s of %s: %s (status %s)%s" % (run, report["database"]["real_file"] or database,
                                         report["outcome"]["name"], report["outcome"]["status"], detail)


def read_record(state_dir):
    path = os.path.join(state_dir, RECORD_NAME)
    try:
        with open(path, encoding="utf-8") as file:
            record = json.load(file)
    except FileNotFoundError:
        return {"applied": []}
    except (OSError, ValueError) as error:
        raise RunFailure("check", "the record of applied packages %s cannot be read: %s" % (path, error))
    if not isinstance(record, dict) or not isinstance(record.get("applied"), list):
        raise RunFailure("check", "the record of applied packages %s has no list 'applied'" % path)
    return record


def find_applied(record, report):
    for entry in record["applied"]:
        if (isinstance(entry, dict) and entry.get("package_sha256") == report["package"]["sha256"]
                and entry.get("real_file") == report["database"]["real_file"]):
            return entry
    return None


def write_record(state_dir, record):
    """Replaces the record as a whole: a cut-short write leaves the old record, never half a new one."""
    os.makedirs(state_dir, mode=0o755, exist_ok=True)
    handle, temporary = tempfile.mkstemp(prefix=".applied.", dir=state_dir)
    try:
        with os.fdopen(handle, "w", encoding="utf-8") as file:
            file.write(json.dumps(record, indent=4, sort_keys=True, ensure_ascii=False) + "\n")
            file.flush()
            os.fsync(file.fileno())
        os.chmod(temporary, 0o644)
        os.replace(temporary, os.path.join(state_dir, RECORD_NAME))
    except BaseException:
        os.unlink(temporary)
        raise
    folder = os.open(state_dir, os.O_RDONLY)
    try:
        os.fsync(folder)
    finally:
        os.close(folder)


def record_entry(report):
    return {
        "package_sha256": report["package"]["sha256"],
        "package_title": report["package"]["title"],
        "to_version": report["package"]["to_version"],
        "real_file": report["database"]["real_file"],
        "applied": report["ended"],
        "backup": report["backup"]["file"] if report["backup"]["kept"] else None,
    }


def file_sha256(path):
    digest = hashlib.sha256()
    try:
        with open(path, "rb") as file:
            for chunk in iter(lambda: file.read(1 << 20), b""):
                digest.update(chunk)
    except OSError:
        return None
    return digest.hexdigest()


def replace_file(source, target, mode):
    """Puts a copy of source at target as a whole: a cut-short copy never stands under target's name."""
    folder = os.path.dirname(target)
    os.makedirs(folder, mode=0o755, exist_ok=True)
    handle, temporary = tempfile.mkstemp(prefix="." + os.path.basename(target) + ".", dir=folder)
    try:
        with os.fdopen(handle, "wb") as file, open(source, "rb") as original:
            shutil.copyfileobj(original, file)
            file.flush()
            os.fsync(file.fileno())
        os.chmod(temporary, mode)
        os.replace(temporary, target)
    except BaseException:
        os.unlink(temporary)
        raise


def run_or_fail(module, argv, what):
    status, output, errors = module.run_command(argv, environ_update={"DEBIAN_FRONTEND": "noninteractive"})
    if status != 0:
        raise RunFailure("install", "%s failed (status %s): %s" % (what, status, (errors or output).strip()))
    return output


def installed_version(module):
    status, output, _ = module.run_command(["dpkg-query", "-W", "-f", "${Status} ${Version}", "dbupdate"])
    words = output.split()
    return words[-1] if status == 0 and output.startswith("install ok installed") and len(words) == 4 else None


def prepare_program(module, upload, folder, result):
    """The program to run, installed first where the host lacks it; None when it has to come over."""
    params = module.params
    if params["program_sha256"]:
        if file_sha256(params["program"]) == params["program_sha256"]:
            return params["program"]
        if not upload:
            return None
        result["changed"] = True
        if module.check_mode:
            os.chmod(upload, 0o755)
            return upload
        replace_file(upload, params["program"], 0o755)
        return params["program"]
    if params["deb_sha256"]:
        return prepare_package(module, upload, folder, result)
    return params["program"]


def prepare_package(module, upload, folder, result):
    params = module.params
    kept = os.path.join(params["state_dir"], PACKAGE_NAME)
    package = kept
    if file_sha256(kept) != params["deb_sha256"]:
        if not upload:
            return None
        package = upload
    version = run_or_fail(module, ["dpkg-deb", "--field", package, "Version"], "reading the Debian package").strip()
    if package == kept and installed_version(module) == version:
        return params["program"]
    result["changed"] = True
    if module.check_mode:
        # Nothing is installed in check mode: the check runs the program the package carries.
        unpacked = os.path.join(folder, "unpacked")
        run_or_fail(module, ["dpkg-deb", "--extract", package, unpacked], "unpacking the Debian package")
        return unpacked + params["program"]
    if package != kept:
        replace_file(package, kept, 0o644)
    run_or_fail(module, ["apt-get", "install", "-y", "-q", "--no-install-recommends", kept],
                "installing the Debian package")
    return params["program"]


def take_upload(module, folder):
    """The sent file, written to the run's temporary folder; None when nothing was sent."""
    if not module.params["upload_base64"]:
        return None
    path = os.path.join(folder, "upload")
    with open(path, "wb") as file:
        file.write(base64.b64decode(module.params["upload_base64"]))
    return path


def check_and_update(module, folder, result):
    params = module.params
    database = params["database"]
    program = prepare_program(module, take_upload(module, folder), folder, result)
    if program is None:
        result["needs_upload"] = True
        return
    _, result["check_report"], check = run_program(module, program, "check", ["--check"],
                                                   os.path.join(folder, "check.json"))

    # A database that got the package fails its check (the package's first statement meets its own
    # work), so the record is looked at before the check's outcome is judged.
    record = read_record(params["state_dir"])
    applied = find_applied(record, check)
    if applied is not None:
        result["state"] = "already_applied"
        result["message"] = "already applied: %s (%s) on %s at %s; nothing to do" % (
            check["package"]["title"], check["package"]["sha256"][:12], check["database"]["real_file"],
            applied.get("applied"))
        return

    status = check["outcome"]["status"]
    if status != 0 and not (status == 10 and not params["check_must_pass"]):
        raise RunFailure("check", why("check", database, check))
    if module.check_mode:
        result["state"] = "would_update"
        result["message"] = "%s: %s on %s" % ("would update" if status == 0 else "would update despite the check",
                                              check["package"]["title"], check["database"]["real_file"])
        return

    backup = "--delete-backup" if params["backup"] == "delete" else "--keep-backup"
    status, result["update_report"], update = run_program(module, program, "update", [backup],
                                                          os.path.join(folder, "update.json"))
    if status != 0 or update["outcome"]["status"] != 0:
        raise RunFailure("update", why("update", database, update))
    result["changed"] = True
    record["applied"].append(record_entry(update))
    try:
        write_record(params["state_dir"], record)
    except OSError as error:
        raise RunFailure("update", "update of %s: updated, but the record of applied packages in %s could not "
                         "be written (%s): add the package to it by hand" % (database, params["state_dir"], error))
    result["state"] = "updated"
    result["message"] = "updated: %s on %s" % (update["package"]["title"], update["database"]["real_file"])


def main():
    module = AnsibleModule(
        argument_spec={
            "program": {"type": "path", "required": True},
            "program_sha256": {"type": "str"},
            "deb_sha256": {"type": "str"},
            "upload_base64": {"type": "str", "no_log": True},
            "database": {"type": "str", "required": True},
            "backup": {"type": "str", "choices": ["keep", "delete"], "default": "keep"},
            "environment": {"type": "dict", "default": {}},
            "state_dir": {"type": "path", "required": True},
            "check_must_pass": {"type": "bool", "default": True, "no_log": False},
        },
        supports_check_mode=True,
    )
    result = {"changed": False, "needs_upload": False, "state": "", "message": "", "failed_run": "", "check_report": "",
              "update_report": ""}
    # The reports' folder is left behind only when this process is killed: it then holds the report
    # of the run that was under way.
    folder = tempfile.mkdtemp(prefix="ansible.", suffix=".dbupdate")
    try:
        check_and_update(module, folder, result)
    except RunFailure as failure:
        result["state"] = "failed"
        result["failed_run"] = failure.run
        result["message"] = failure.message
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
