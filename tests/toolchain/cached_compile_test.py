"""The compiler launcher (cmake/cached-compile): a tree cloned to another folder compiles
from the cache, also the files that use clang's precompiled header, and the header's
checksum follows what it was built from."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

LAUNCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake", "cached-compile")
CCACHE = shutil.which("ccache")
CLANG = shutil.which("clang++")


@unittest.skipUnless(CCACHE and CLANG, "needs ccache and clang++")
class CachedCompileTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.env = dict(os.environ, CCACHE_DIR=os.path.join(self.scratch, "cache"))
        self.env.pop("CCACHE_DISABLE", None)

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def make_tree(self, name):
        tree = os.path.join(self.scratch, name)
        os.makedirs(os.path.join(tree, "build"))
        with open(os.path.join(tree, "shared.h"), "w") as f:
            f.write("inline int shared() { return 7; }\n")
        with open(os.path.join(tree, "build", "pch.hxx"), "w") as f:
            f.write('#include "shared.h"\n')
        with open(os.path.join(tree, "build", "pch.hxx.cxx"), "w") as f:
            f.write("\n")
        with open(os.path.join(tree, "user.cpp"), "w") as f:
            f.write("int user() { return shared(); }\n")
        return tree

    def compile(self, tree, *args):
        build = os.path.join(tree, "build")
        command = [LAUNCHER, tree, build, CCACHE, CLANG, "-I" + tree, *args]
        return subprocess.run(command, cwd=build, env=self.env, capture_output=True, text=True)

    def compile_pch(self, tree):
        build = os.path.join(tree, "build")
        return self.compile(tree, "-Xclang", "-emit-pch", "-Xclang", "-include", "-Xclang",
                            os.path.join(build, "pch.hxx"), "-x", "c++-header", "-MD", "-MF",
                            "pch.hxx.pch.d", "-o", "pch.hxx.pch", "-c", os.path.join(build, "pch.hxx.cxx"))

    def compile_user(self, tree):
        build = os.path.join(tree, "build")
        return self.compile(tree, "-Xclang", "-include-pch", "-Xclang", "pch.hxx.pch", "-Xclang",
                            "-include", "-Xclang", os.path.join(build, "pch.hxx"),
                            "-o", "user.o", "-c", os.path.join(tree, "user.cpp"))

    def checksum(self, tree):
        with open(os.path.join(tree, "build", "pch.hxx.pch.sum")) as f:
            return f.read()

    def hits(self, tree):
        log = os.path.join(tree, "build", "ccache-stats.log")
        with open(log) as f:
            return [line.strip() for line in f if "hit" in line]

    def test_a_clone_in_another_folder_hits_the_cache_for_a_pch_user(self):
        first, second = self.make_tree("first"), self.make_tree("second-clone")
        for tree in (first, second):
            self.assertEqual(self.compile_pch(tree).returncode, 0)
            result = self.compile_user(tree)
            self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.checksum(first), self.checksum(second))
        self.assertTrue(self.hits(second), "the second folder's file missed the cache")

    def test_the_checksum_follows_a_header_the_pch_read(self):
        tree = self.make_tree("tree")
        self.compile_pch(tree)
        before = self.checksum(tree)
        with open(os.path.join(tree, "shared.h"), "a") as f:
            f.write("inline int other() { return 8; }\n")
        self.compile_pch(tree)
        self.assertNotEqual(self.checksum(tree), before)

    def test_a_failed_pch_leaves_no_checksum(self):
        tree = self.make_tree("tree")
        self.compile_pch(tree)
        with open(os.path.join(tree, "shared.h"), "w") as f:
            f.write("this is not C++\n")
        self.assertNotEqual(self.compile_pch(tree).returncode, 0)
        self.assertFalse(os.path.exists(os.path.join(tree, "build", "pch.hxx.pch.sum")))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
