#!/usr/bin/python3
# Every file or folder of the project that the READMEs, the docs and the
# scripts name must exist: a moved file otherwise leaves directions that lead
# nowhere.
#   check_paths.py ROOT
import pathlib
import re
import subprocess
import sys

TOP = ("assets", "bench", "cmake", "docs", "makers", "src", "tests", "tools")
# A path of the project: one of its top folders, then path characters. Not
# preceded by anything that makes it part of a longer path or a variable.
PATH = re.compile(r"(?<![\w./$~-])((?:%s)/[\w./-]*[\w/])" % "|".join(TOP))
# Words that only look like paths: patterns and placeholders.
SKIP = re.compile(r"[*?]|\.\.\.|/N\b")
# Folders of other projects' sources that the handheld build takes parts of.
OTHER_PROJECTS = {"src/math", "src/fenv"}


def named_paths(text):
    for m in PATH.finditer(text):
        path = m.group(1)
        if not SKIP.search(text[m.start():m.end() + 1]):
            yield path, text.count("\n", 0, m.start()) + 1


def exists(root, name, path):
    """Found from the project's folder, from the naming file's own folder (as
    CMake and #include read them), as an include path of src/, or as a program
    named after its source (bench/frame_bench for bench/frame_bench.cpp)."""
    for base in (root, (root / name).parent, root / "src"):
        where = base / path
        if where.exists() or any(where.parent.glob(where.name + ".*")):
            return True
    return False


def main():
    root = pathlib.Path(sys.argv[1])
    files = subprocess.run(["git", "-C", str(root), "ls-files", "*.md", "*.sh", "*.cmake", "CMakeLists.txt",
                            "*/CMakeLists.txt", "*.py"], check=True, capture_output=True,
                           text=True).stdout.split()
    missing = []
    # This folder's own fixtures name made-up paths.
    files = [f for f in files if not f.startswith("tests/docs/")]
    for name in files:
        for path, line in named_paths((root / name).read_text(errors="replace")):
            if path not in OTHER_PROJECTS and not exists(root, name, path):
                missing.append("%s:%d: %s" % (name, line, path))
    for m in missing:
        print("names a path that does not exist:", m)
    print("%d documents and scripts read, %d missing paths" % (len(files), len(missing)))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
