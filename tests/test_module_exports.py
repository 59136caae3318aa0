"""The built module's dynamic symbol table: the entry point and nothing else, so that no code of
the module binds against, or stands in for, another library's copies in the same process."""
import shutil
import subprocess

import pytest

import orlenta_corvane as oc


def test_the_entry_point_is_the_only_dynamic_symbol():
    nm = shutil.which("nm")
    if nm is None:
        pytest.skip("nm is not installed")
    listing = subprocess.run([nm, "-D", "--defined-only", oc.__file__], capture_output=True, text=True,
                             check=True).stdout
    assert [line.split()[-1] for line in listing.splitlines() if line.strip()] == ["PyInit_orlenta_corvane"]
