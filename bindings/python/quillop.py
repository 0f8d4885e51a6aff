"""Quillop from Python, through its C interface and ctypes (standard library only).

    import quillop
    lang = quillop.Language.from_file("examples/sums.lng")
    print(lang.translate("1+2+3"))          # 1 2 + 3 +

The shared library is looked for in $QUILLOP_LIBRARY, then where the system finds libraries.
A learnt Language may be used from many threads at once.
"""

import ctypes
import ctypes.util
import os

__all__ = ["Diagnostic", "Language", "QuillopError", "version"]


def _load():
    path = os.environ.get("QUILLOP_LIBRARY") or ctypes.util.find_library("quillop")
    if not path:
        raise OSError("libquillop not found: set QUILLOP_LIBRARY to its path")
    lib = ctypes.CDLL(path)
    c_char_pp = ctypes.POINTER(ctypes.c_char_p)
    out = ctypes.POINTER(ctypes.c_void_p)
    signatures = {
        "quillop_version": (ctypes.c_char_p, []),
        "quillop_status_text": (ctypes.c_char_p, [ctypes.c_int]),
        "quillop_language_new": (ctypes.c_void_p, []),
        "quillop_language_free": (None, [ctypes.c_void_p]),
        "quillop_learn_file": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p, out]),
        "quillop_learn_text": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                              ctypes.c_char_p, out]),
        "quillop_translate_text": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p,
                                                  ctypes.c_size_t, ctypes.POINTER(ctypes.c_void_p),
                                                  ctypes.POINTER(ctypes.c_size_t), out]),
        "quillop_free": (None, [ctypes.c_void_p]),
        "quillop_outcome_status": (ctypes.c_int, [ctypes.c_void_p]),
        "quillop_outcome_message": (ctypes.c_char_p, [ctypes.c_void_p]),
        "quillop_outcome_count": (ctypes.c_size_t, [ctypes.c_void_p]),
        "quillop_outcome_diagnostic": (ctypes.c_int, [
            ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_int), c_char_pp,
            ctypes.POINTER(ctypes.c_long), ctypes.POINTER(ctypes.c_long), c_char_pp]),
        "quillop_outcome_free": (None, [ctypes.c_void_p]),
    }
    for name, (restype, argtypes) in signatures.items():
        fn = getattr(lib, name)
        fn.restype = restype
        fn.argtypes = argtypes
    return lib


_lib = _load()
_SEVERITIES = ("error", "warning", "note")


def version():
    """The library's version, "MAJOR.MINOR"."""
    return _lib.quillop_version().decode()


class Diagnostic:
    """One message: severity ("error", "warning", "note"), file, line, column (0 = not known)
    and text."""

    def __init__(self, severity, file, line, column, text):
        self.severity, self.file, self.line, self.column, self.text = (
            severity, file, line, column, text)

    def __repr__(self):
        return f"{self.file}:{self.line}:{self.column}: {self.severity}: {self.text}"


class QuillopError(Exception):
    """A learning or translation that failed: status (1 to 86), message, diagnostics, and the
    target written before the failure (for a translation)."""

    def __init__(self, status, message, diagnostics, target=None):
        super().__init__(f"{message} (status {status})")
        self.status, self.message, self.diagnostics, self.target = (
            status, message, diagnostics, target)


def _take_outcome(handle):
    """Reads and frees an outcome: (status, message, diagnostics)."""
    try:
        status = _lib.quillop_outcome_status(handle)
        message = _lib.quillop_outcome_message(handle).decode(errors="replace")
        found = []
        for i in range(_lib.quillop_outcome_count(handle)):
            sev, line, col = ctypes.c_int(), ctypes.c_long(), ctypes.c_long()
            file, text = ctypes.c_char_p(), ctypes.c_char_p()
            _lib.quillop_outcome_diagnostic(handle, i, ctypes.byref(sev), ctypes.byref(file),
                                            ctypes.byref(line), ctypes.byref(col),
                                            ctypes.byref(text))
            found.append(Diagnostic(_SEVERITIES[sev.value], file.value.decode(errors="replace"),
                                    line.value, col.value, text.value.decode(errors="replace")))
        return status, message, found
    finally:
        _lib.quillop_outcome_free(handle)


class Language:
    """A learnt language. Make one with from_file or from_text."""

    def __init__(self):
        self._handle = _lib.quillop_language_new()
        if not self._handle:
            raise MemoryError("no memory for a language")

    @classmethod
    def from_file(cls, path):
        lang = cls()
        lang._learn(lambda out: _lib.quillop_learn_file(lang._handle, os.fsencode(path), out))
        return lang

    @classmethod
    def from_text(cls, text, name="<language>"):
        data = text.encode() if isinstance(text, str) else bytes(text)
        lang = cls()
        lang._learn(lambda out: _lib.quillop_learn_text(lang._handle, data, len(data),
                                                        name.encode(), out))
        return lang

    def _learn(self, call):
        outcome = ctypes.c_void_p()
        call(ctypes.byref(outcome))
        status, message, found = _take_outcome(outcome)
        if status != 0:
            raise QuillopError(status, message, found)

    def translate(self, source):
        """Translates a source (str or bytes); returns the target as str (bytes for bytes)."""
        data = source.encode() if isinstance(source, str) else bytes(source)
        target, size, outcome = ctypes.c_void_p(), ctypes.c_size_t(), ctypes.c_void_p()
        _lib.quillop_translate_text(self._handle, data, len(data), ctypes.byref(target),
                                    ctypes.byref(size), ctypes.byref(outcome))
        try:
            written = ctypes.string_at(target, size.value) if target.value else b""
        finally:
            _lib.quillop_free(target)
        if isinstance(source, str):
            written = written.decode(errors="surrogateescape")
        status, message, found = _take_outcome(outcome)
        if status != 0:
            raise QuillopError(status, message, found, written)
        return written

    def close(self):
        if self._handle:
            _lib.quillop_language_free(self._handle)
            self._handle = None

    def __del__(self):
        self.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
