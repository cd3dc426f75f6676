#!/usr/bin/python3
# The path check on small projects of its own: which names it takes for
# paths, where it looks for them, that a stale one fails it, and which files
# it reads, found with git or by walking the tree.
#   test_check_paths.py tree   projects without git: a source archive
#   test_check_paths.py git    git checkouts, read with git and without it
#                              (exits 77, skipped, where git is not installed)
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).with_name("check_paths.py")
sys.path.insert(0, str(CHECK.parent))
import check_paths  # noqa: E402

# How the project is at hand: "tree" a folder of files, "git" a checkout read
# with git, "checkout without git" a checkout on a machine whose PATH has no git.
WAYS = ["tree"]


def make_project(root, files, checkout):
    for name, text in files.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_text(text)
    if checkout:
        # Only the project's own ignore rules: none of this machine's git settings.
        env = dict(os.environ, GIT_CONFIG_GLOBAL="/dev/null", GIT_CONFIG_NOSYSTEM="1")
        subprocess.run(["git", "init", "-q", str(root)], check=True, env=env)
        subprocess.run(["git", "-C", str(root), "add", "-A"], check=True, env=env)


def run_check(files, way):
    with tempfile.TemporaryDirectory() as tmp, tempfile.TemporaryDirectory() as no_git:
        root = pathlib.Path(tmp)
        make_project(root, files, way != "tree")
        env = {"PATH": no_git} if way == "checkout without git" else None
        return subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True, env=env)


# Build folders the way this project's .gitignore names them, one of another
# folder's own .gitignore, and files that only look like them.
IGNORING = {
    ".gitignore": "# build trees\nbuild/\nbuild-*/\n*.log\n!keep.log\n/top-only/\n",
    "tools/run.sh": "",
    "build/README.md": "see `tools/gone.sh`",
    "build-web/cache/src/x/README.md": "see `tools/gone.sh`",
    "docs/build-old/notes.md": "see `tools/gone.sh`",
    "docs/build": "a file, not a folder: kept",
    "docs/top-only/a.md": "deeper than the root: kept",
    "top-only/a.md": "see `tools/gone.sh`",
    "bench/run.log": "left out",
    "bench/keep.log": "taken back",
    "makers/.gitignore": "scratch/\n/local.md\n",
    "makers/scratch/a.md": "see `tools/gone.sh`",
    "makers/local.md": "see `tools/gone.sh`",
    "makers/sub/local.md": "kept: the rule is anchored to makers/",
    "tests/a[1].md": "kept",
}
IGNORED = {"build/README.md", "build-web/cache/src/x/README.md", "docs/build-old/notes.md", "top-only/a.md",
           "bench/run.log", "makers/scratch/a.md", "makers/local.md"}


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
        for way in WAYS:
            for what, text, status in cases:
                with self.subTest(what, way=way):
                    result = run_check(dict(present, **{"README.md": text}), way)
                    self.assertEqual(result.returncode, status, result.stdout + result.stderr)

    def test_cmake_names_files_from_its_own_folder(self):
        for way in WAYS:
            with self.subTest(way=way):
                files = {"tests/CMakeLists.txt": "add_executable(t assets/test_a.cpp)\n",
                         "tests/assets/test_a.cpp": ""}
                self.assertEqual(run_check(files, way).returncode, 0)
                files["tests/CMakeLists.txt"] = "add_executable(t assets/test_b.cpp)\n"
                result = run_check(files, way)
                self.assertEqual(result.returncode, 1)
                self.assertIn("tests/CMakeLists.txt:1: assets/test_b.cpp", result.stdout)

    def test_build_folders_are_not_read(self):
        for way in WAYS:
            with self.subTest(way=way):
                result = run_check(IGNORING, way)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                stale = dict(IGNORING, **{"docs/notes.md": "see `tools/gone.sh`"})
                result = run_check(stale, way)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn("docs/notes.md:1: tools/gone.sh", result.stdout)

    def test_the_walked_tree_is_what_the_ignore_rules_keep(self):
        with tempfile.TemporaryDirectory() as tmp:
            root = pathlib.Path(tmp)
            make_project(root, IGNORING, checkout=False)
            self.assertEqual(check_paths.project_files(root), sorted(set(IGNORING) - IGNORED))


class GitCheckout(unittest.TestCase):
    def test_git_and_the_walk_list_the_same_files(self):
        with tempfile.TemporaryDirectory() as tmp:
            root = pathlib.Path(tmp)
            make_project(root, IGNORING, checkout=True)
            listed = check_paths.project_files(root, use_git=True)
            self.assertEqual(listed, sorted(set(IGNORING) - IGNORED))
            self.assertEqual(check_paths.project_files(root, use_git=False), listed)


if __name__ == "__main__":
    way = sys.argv.pop(1) if len(sys.argv) > 1 else "tree"
    if way == "git":
        if shutil.which("git") is None:
            print("SKIPPED: git is not installed, so there is no checkout to read")
            sys.exit(77)
        WAYS[:] = ["git", "checkout without git"]
    else:
        del GitCheckout
    unittest.main()
