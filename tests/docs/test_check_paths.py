#!/usr/bin/python3
# The path check on small projects of its own: which names it takes for
# paths, where it looks for them, and that a stale one fails it.
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).with_name("check_paths.py")


def run_check(files):
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        subprocess.run(["git", "init", "-q", str(root)], check=True)
        subprocess.run(["git", "-C", str(root), "add", "-A"], check=True)
        return subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)


class PathCheck(unittest.TestCase):
    def test_names_that_resolve_pass_and_stale_ones_fail(self):
        present = {"tools/run.sh": "", "bench/frame_bench.cpp": "", "tests/app/test_a.cpp": "",
                   "src/assets/embedded.h": ""}
        cases = [
            ("a script named from the top", "run `tools/run.sh`", 0),
            ("a folder", "see tools/ and tests/app/", 0),
            ("a program named after its source", "bench/frame_bench prints", 0),
            ("an include path of src", '#include "assets/embedded.h"', 0),
            ("a pattern is not a path", "tools/*.sh and tools/run-... all", 0),
            ("part of a longer path is not a path", "$out/tools/gone.sh and build/tests/gone", 0),
            ("a moved script", "run `tools/gone.sh`", 1),
            ("a moved folder", "in tests/capture/ you find", 1),
        ]
        for what, text, status in cases:
            with self.subTest(what):
                result = run_check(dict(present, **{"README.md": text}))
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)

    def test_cmake_names_files_from_its_own_folder(self):
        files = {"tests/CMakeLists.txt": "add_executable(t assets/test_a.cpp)\n", "tests/assets/test_a.cpp": ""}
        self.assertEqual(run_check(files).returncode, 0)
        files["tests/CMakeLists.txt"] = "add_executable(t assets/test_b.cpp)\n"
        result = run_check(files)
        self.assertEqual(result.returncode, 1)
        self.assertIn("tests/CMakeLists.txt:1: assets/test_b.cpp", result.stdout)


if __name__ == "__main__":
    unittest.main()
