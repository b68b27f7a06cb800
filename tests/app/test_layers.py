"""The layer check on the real tree, and on a small tree that breaks the rule
(so that the check is seen to fail when it should)."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("LUMENFOLD_SOURCE_DIR", os.path.join(HERE, "..", ".."))
CHECK = os.path.join(HERE, "layers.py")

README = """# A game

| layer | folders |
| --- | --- |
| shell | `app/` |
| world and network | `world/`, `network/` |
| bottom | `runtime/`, `engine/` |

More text.
"""


def check(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


class LayersTest(unittest.TestCase):
    def test_no_include_in_the_tree_goes_up_the_readme_table(self):
        result = check(SOURCE_DIR)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn(" 0 go up", result.stdout)

    def test_an_upward_include_is_named_and_fails(self):
        with tempfile.TemporaryDirectory() as root:
            with open(os.path.join(root, "README.md"), "w") as f:
                f.write(README)
            files = {
                "engine/Clock.cpp": '#include "runtime/Entity.hpp"\n',  # same layer: fine
                "world/Chunk.cpp": '#include "world/Chunk.hpp"\n#include "network/Client.hpp"\n'
                                   '#include <vector>\n  # include "app/Startup.hpp"\n',
                "app/Main.cpp": '#include "world/Chunk.hpp"\n',  # downward: fine
            }
            for name, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
                with open(os.path.join(root, name), "w") as f:
                    f.write(text)
            result = check(root)
            self.assertEqual(result.returncode, 1, result.stdout)
            self.assertIn("world/Chunk.cpp:4: world (world and network) includes app/Startup.hpp (shell)",
                          result.stdout)
            self.assertEqual(result.stdout.count("a layer above"), 1, result.stdout)

    def test_a_readme_without_the_table_is_an_error(self):
        with tempfile.TemporaryDirectory() as root:
            with open(os.path.join(root, "README.md"), "w") as f:
                f.write("# A game\n")
            result = check(root)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("no layer table", result.stderr)


if __name__ == "__main__":
    unittest.main()
