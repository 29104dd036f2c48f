"""Wrong inputs every road is tried with, and the reason its error must give
beside the file: missing, a folder, empty, truncated, another format.

wrong_inputs(folder, examples) writes them and returns WrongInput rows;
row.reason(kinds) is what a reader of those content kinds ("wza", "cli",
"tp3mf", "tp3mfx", "kit", "model") must say, None for an input it reads.
"""
import collections
import os

# What a file of each kind holds, as the reason says it.
HOLDS = {"wza": "a WZA job", "cli": "a CLI slice file", "tp3mf": "a 3MF toolpath",
         "tp3mfx": "a toolpath-extension package", "kit": "a toolpath kit file", "model": "a 3MF build package"}
TOOLPATHS = ("wza", "tp3mf", "tp3mfx", "kit")
PACKAGES = ("model", "tp3mf", "tp3mfx")


class WrongInput(collections.namedtuple("WrongInput", "what path kind own_reason")):
    """kind: the content kind the file holds, None for none; own_reason:
    for no kind, why; for a kind, what its reader says of it (None: it reads it)."""

    def reason(self, kinds):
        if self.kind is None:
            return self.own_reason
        return self.own_reason if self.kind in kinds else "it holds " + HOLDS[self.kind]


def wrong_inputs(folder, examples):
    def written(name, data):
        path = os.path.join(folder, name)
        with open(path, "wb") as out:
            out.write(data)
        return path

    def example(name):
        with open(os.path.join(examples, name), "rb") as f:
            return f.read()
    inputs = os.path.join(folder, "folder.wza")
    os.mkdir(inputs)
    return [
        WrongInput("missing", os.path.join(folder, "missing.wza"), None, "No such file or directory"),
        WrongInput("folder", inputs, None, "Is a directory"),
        WrongInput("empty", written("empty.3mf", b""), None, "the file is empty"),
        WrongInput("truncated zip", written("cut.3mf", example("build-tray.3mf")[:300]), None,
                   "it starts as a zip archive whose directory cannot be read: truncated or damaged"),
        WrongInput("truncated job", written("cut.wza", example("bracket.wza")[:300]), "wza",
                   "File size does not match with the data"),
        WrongInput("other bytes", written("mesh.stl", b"solid cube\nendsolid cube\n"), None,
                   "its first bytes are those of no file this library reads"),
        WrongInput("another format", written("slices.wza", example("bracket.cli")), "cli", None),
    ]


def names_file_and_reason(text, code, path, reason):
    """The error line names path first, then the library's text, and the reason."""
    return text.startswith("error %d: %s: " % (code, path)) and reason in text and text.count("\n") <= 1
