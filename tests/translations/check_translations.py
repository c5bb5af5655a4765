#!/usr/bin/env python3
"""Every text of the window has its English: lupdate reads the window's sources into a copy of
the kept catalogue, and any entry left unfinished (a text added without its translation, or the
catalogue not brought up to date) fails, as does a translation that drops a %N of its source.

Usage: check_translations.py CMAKE LUPDATE PROJECT.cmake CATALOGUE.ts [PENDING_SOURCE ...]
PROJECT.cmake is the lupdate project that qt_add_translations writes at configure time.
A pending source (by file name) is a file of the window whose texts wait for their translation.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def main():
    cmake, lupdate, project_in, catalogue, *pending = sys.argv[1:]
    pending = {os.path.basename(p) for p in pending}
    with tempfile.TemporaryDirectory() as scratch:
        project = os.path.join(scratch, "project.json")
        generator = os.path.join(os.environ["KF_LINGUIST_TOOLS_DIR"], "GenerateLUpdateProject.cmake")
        subprocess.run([cmake, f"-DIN_FILE={project_in}", f"-DOUT_FILE={project}", "-P", generator],
                       check=True)
        copy = os.path.join(scratch, os.path.basename(catalogue))
        shutil.copyfile(catalogue, copy)
        run = subprocess.run([lupdate, "-project", project, "-ts", copy, "-locations", "absolute",
                              "-no-obsolete", "-silent"], capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout + run.stderr)
            return 1
        root = ET.parse(copy).getroot()
    faults = []
    for context in root.iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source") or ""
            translation = message.find("translation")
            files = {os.path.basename(l.get("filename", "")) for l in message.iter("location")}
            if files and files <= pending:
                continue
            text = translation.text if translation is not None else None
            if translation is None or translation.get("type") == "unfinished" or not text:
                faults.append(f"{name}: no English for {source!r} ({', '.join(sorted(files))})")
                continue
            if sorted(re.findall(r"%\d", source)) != sorted(re.findall(r"%\d", text)):
                faults.append(f"{name}: {text!r} does not keep the %N of {source!r}")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
