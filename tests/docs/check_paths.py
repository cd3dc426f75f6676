#!/usr/bin/python3
# Every file or folder of the project that the READMEs, the docs and the
# scripts name must exist: a moved file otherwise leaves directions that lead
# nowhere.
#   check_paths.py ROOT
import os
import pathlib
import re
import shutil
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


def is_document(name):
    """The READMEs, the docs and the scripts: what may name a path."""
    base = name.rsplit("/", 1)[-1]
    return base == "CMakeLists.txt" or base.endswith((".md", ".sh", ".cmake", ".py"))


def glob_regex(glob):
    """A .gitignore glob as a regular expression over a slash-separated path:
    * and ? stay within one folder, ** spans folders."""
    out, i = "", 0
    while i < len(glob):
        if glob.startswith("**/", i):
            out, i = out + "(?:.*/)?", i + 3
        elif glob.startswith("/**", i) and i + 3 == len(glob):
            out, i = out + "/.*", i + 3
        elif glob.startswith("**", i):
            out, i = out + ".*", i + 2
        elif glob[i] == "*":
            out, i = out + "[^/]*", i + 1
        elif glob[i] == "?":
            out, i = out + "[^/]", i + 1
        elif glob[i] == "[" and "]" in glob[i + 2:]:
            end = glob.index("]", i + 2)
            body = glob[i + 1:end]
            out, i = out + "[" + ("^" + body[1:] if body[:1] == "!" else body) + "]", end + 1
        elif glob[i] == "\\" and i + 1 < len(glob):
            out, i = out + re.escape(glob[i + 1]), i + 2
        else:
            out, i = out + re.escape(glob[i]), i + 1
    return re.compile(out + r"\Z")


def ignore_rules(folder, relative):
    """The rules of FOLDER's .gitignore, as (negated, folders only, anchored,
    pattern, where) with where the folder's path from the root."""
    rules = []
    try:
        lines = (folder / ".gitignore").read_text(errors="replace").splitlines()
    except OSError:
        return rules
    for line in lines:
        line = line.rstrip(" ")
        if not line or line.startswith("#"):
            continue
        negated = line.startswith("!")
        line = line[1:] if negated else line
        folders_only = line.endswith("/")
        line = line.rstrip("/")
        anchored = "/" in line
        rules.append((negated, folders_only, anchored, glob_regex(line.lstrip("/")), relative))
    return rules


def ignored(rules, path, is_folder):
    """Whether the last rule that matches PATH (from the root) ignores it."""
    verdict = False
    for negated, folders_only, anchored, pattern, where in rules:
        if folders_only and not is_folder:
            continue
        if where:
            if not path.startswith(where + "/"):
                continue
            inside = path[len(where) + 1:]
        else:
            inside = path
        if pattern.match(inside if anchored else inside.rsplit("/", 1)[-1]):
            verdict = not negated
    return verdict


def walked_files(root):
    """The files a `git add -A` would take: the tree without .git and without
    what the .gitignore files leave out (the build folders)."""
    files = []
    rules_of = {}
    for folder, subfolders, names in os.walk(root):
        here = pathlib.Path(folder)
        relative = here.relative_to(root).as_posix()
        relative = "" if relative == "." else relative
        parent = relative.rsplit("/", 1)[0] if "/" in relative else ""
        rules = (rules_of[parent] if relative else []) + ignore_rules(here, relative)
        rules_of[relative] = rules
        prefix = relative + "/" if relative else ""
        subfolders[:] = sorted(d for d in subfolders
                               if d != ".git" and not ignored(rules, prefix + d, True))
        for name in sorted(names):
            if name != ".git" and not ignored(rules, prefix + name, False):
                files.append(prefix + name)
    return sorted(files)


def git_files(root):
    return sorted(subprocess.run(["git", "-C", str(root), "ls-files", "-z"], check=True,
                                 capture_output=True, text=True).stdout.split("\0")[:-1])


def project_files(root, use_git=None):
    """The project's files, from the root: git's list in a checkout where git
    is installed, else the tree walked the way git would take it (a source
    archive, or a machine without git). use_git forces one way."""
    if use_git is None:
        use_git = (root / ".git").exists() and shutil.which("git") is not None
    return git_files(root) if use_git else walked_files(root)


def main():
    root = pathlib.Path(sys.argv[1])
    files = [f for f in project_files(root) if is_document(f)]
    missing = []
    # This folder's fixtures, and the style check's, name made-up paths.
    files = [f for f in files if not f.startswith(("tests/docs/", "tests/style/"))]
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
